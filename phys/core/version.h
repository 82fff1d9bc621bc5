// The build's version number and description, for the host's logs.
#pragma once

constexpr int PHYS_VERSION_NUMBER = 40;
