// Ctrl-C between two stages of qualifying, when no race is running to see it: the run still
// ends as interrupted, with its results.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "host/racesim/interrupt.h"
#include "host/racesim/options.h"
#include "host/racesim/plan.h"
#include "host/racesim/racesim.h"
#include "host/racesim/report.h"
#include "host/racesim/runner.h"

namespace {

namespace fs = std::filesystem;

TEST(RacesimInterrupt, CtrlCBeforeAQualifyingStageEndsTheRunAsInterrupted) {
  const fs::path dir =
      fs::temp_directory_path() / ("racesim_interrupt_" + std::to_string(getpid()));
  fs::create_directories(dir);
  racesim::Options options;
  options.mode = "qualify";
  options.cars = 3;
  options.json_file = (dir / "racesim.json").string();
  options.log_file = (dir / "racesim.log").string();
  racesim::RacePlan plan;
  ASSERT_TRUE(racesim::PlanRace(options, plan));
  racesim::Outputs outputs;
  ASSERT_TRUE(outputs.Open(options));
  racesim::CatchInterrupts();
  std::raise(SIGINT);   // noted, not acted on: the first stage has not begun
  EXPECT_EQ(racesim::RunRace(options, plan, outputs), racesim::EXIT_INTERRUPTED);
  const nlohmann::json results = nlohmann::json::parse(std::ifstream(options.json_file));
  EXPECT_EQ(results["interrupted"], true);
  fs::remove_all(dir);
}

}  // namespace
