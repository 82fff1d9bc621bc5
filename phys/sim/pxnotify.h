// The host's notifications from its rigid-body step (PhysPXNotifyContact, PhysPXNotifyTrigger,
// PhysPXUpdatePXObject), routed to the cars of this race. The host names a car by the owner
// pointer it was given at PXCreateCar; that pointer is checked against the car table first.
#pragma once

class Car;

// The owner pointer of a notification as a car: null, or a live car of this race. Anything
// else is refused before it is read.
Car* PXCheckedCar(void* p);
