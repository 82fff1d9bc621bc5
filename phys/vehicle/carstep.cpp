// The car's per-tick dynamics - the lite and heavy models and the post-step - and the drafting
// pass's operations on a car. They arrive with their models; until then a car keeps its state.
#include "vehicle/car.h"

void Car::StepLite() {}
void Car::StepHeavy() {}
void Car::PostStep() {}

// Each tick starts every car with still air; the wind of the cars ahead and the drafting
// factor come with the drafting model.
void CarDraftBegin(Car* car) { car->m_draft_wind = ZERO_VECTOR; }
void CarDraftPair(Car*, Car*) {}
void CarDraftEnd(Car*) {}
