// Host module OPT (options): answers scripted options by key, otherwise the library's default.
#include "host/host.h"
#include "host/modules/thin_modules.h"

namespace host {
namespace {

OptState g_opt;

template <class Value>
Value Answer(const char* operation, const std::map<std::string, Value>& options, int index,
             const char* key, Value def) {
  const std::string name = key ? key : "";
  if (Host::Instance().calls.Add("OPT", operation))
    g_opt.asked.push_back({operation, index, name, static_cast<float>(def)});
  auto it = options.find(name);
  return it == options.end() ? def : it->second;
}

float OptionsGetControllerReal(int controller, const char* key, float def) {
  return Answer("OptionsGetControllerReal", g_opt.controller_real, controller, key, def);
}

bool OptionsGetControllerBool(int controller, const char* key, bool def) {
  return Answer("OptionsGetControllerBool", g_opt.controller_bool, controller, key, def);
}

bool OptionsGetPlayerBool(int player, const char* key, bool def) {
  return Answer("OptionsGetPlayerBool", g_opt.player_bool, player, key, def);
}

bool OptionsGetGameBool(const char* key, bool def) {
  return Answer("OptionsGetGameBool", g_opt.game_bool, -1, key, def);
}

}  // namespace

OptState& OptModule() { return g_opt; }

OPTCallbacks MakeOPTTable() {
  g_opt = OptState{};
  OPTCallbacks table{};
  table.size = sizeof(table);
  table.version = BG_CALLBACKS_VERSION;
  table.OptionsGetControllerReal = &OptionsGetControllerReal;
  table.OptionsGetControllerBool = &OptionsGetControllerBool;
  table.OptionsGetPlayerBool = &OptionsGetPlayerBool;
  table.OptionsGetGameBool = &OptionsGetGameBool;
  return table;
}

}  // namespace host
