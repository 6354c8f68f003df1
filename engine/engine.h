// The pharmacokinetic engine: body-size measures, the two drug models, the compartment system,
// the fixed-step Runge-Kutta integrator and the three-variant model run.
//
// Units, once for the whole engine: time in minutes, volumes in litres, rate constants per
// minute, concentrations in drug mass per litre. The drug mass follows the drug's rate unit:
// milligrams for propofol (mg/l shown as mcg/ml), micrograms for remifentanil (mcg/l shown as
// ng/ml). Heights are metres and weights kilograms; equations that need centimetres scale
// themselves. Names keep their unit (heightMetres, weightKg) or their pharmacokinetic symbol.
//
// This header includes no Qt: the engine builds and is tested without a window system.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace velmora {

// Raised where the arithmetic leaves the double range; the programs' generic error report
// shows its message followed by a full stop.
class FloatingPointOverflow : public std::runtime_error {
 public:
  FloatingPointOverflow() : std::runtime_error("Floating point overflow") {}
};

// ---- Body-size measures ----

struct PatientRecord {
  double ageYears = 0;
  double heightMetres = 0;
  double weightKg = 0;
  bool isMale = false;
};

enum class LbmVariant : int { James = 1, Hume = 2, Janmahasatian = 3 };
inline constexpr std::array<LbmVariant, 3> kLbmVariants = {LbmVariant::James, LbmVariant::Hume,
                                                           LbmVariant::Janmahasatian};

double LbmJames(bool isMale, double heightMetres, double weightKg, double ageYears);
double LbmHume(bool isMale, double heightMetres, double weightKg, double ageYears);
double LbmJanmahasatian(bool isMale, double heightMetres, double weightKg, double ageYears);
double LbmForVariant(LbmVariant variant, const PatientRecord& patient);
double BodyMassIndex(double heightMetres, double weightKg);

// ---- Drug models ----

enum class DrugModel { Schnider, Minto };

struct ModelParameters {
  double V1 = 0, V2 = 0, V3 = 0;
  double k10 = 0, k12 = 0, k13 = 0, k21 = 0, k31 = 0, ke0 = 0;
};

ModelParameters MintoModel(double ageYears, double lbmKg);
ModelParameters SchniderModel(double ageYears, double heightMetres, double weightKg, double lbmKg);

// The engine's single parameter record, overwritten by every ComputeModelParameters.
ModelParameters& SharedModelParameters();
void ComputeModelParameters(DrugModel model, LbmVariant variant, const PatientRecord& patient);

// ---- Compartment system ----

// Element 0 is time; 1..4 are C1, C2, C3, Ce. Also the integrator's row type.
using StateVector = std::array<double, 5>;
enum StateIndex : std::size_t { kT = 0, kC1 = 1, kC2 = 2, kC3 = 3, kCe = 4 };

struct SimulationParameters {
  double inputRate = 0;
  double V1 = 0, V2 = 0, V3 = 0, Ve = 0;
  double k10 = 0, k12 = 0, k21 = 0, k13 = 0, k31 = 0, k1e = 0, ke0 = 0;
};

// The single record that CompartmentDerivatives reads.
SimulationParameters& SharedSimulationParameters();
void SetUpSimulationParameters(const ModelParameters& model, double rate, double weightKg,
                               double ratePerMinuteFactor);
void CompartmentDerivatives(const StateVector& input, StateVector& output);

// ---- Runge-Kutta integrator ----

using DerivativeFunction = std::function<void(const StateVector& input, StateVector& output)>;
using ResultsTable = StateVector*;  // rows from 0; the caller owns at least numResults + 1

void RungeKuttaSystem(int numEquations, const StateVector& initialValues,
                      const DerivativeFunction& derivatives, double lowerLimit, double upperLimit,
                      int numResults, int numIntervals, ResultsTable results,
                      std::uint8_t& errorCode);

// Text shown for a code, empty for 0 and 5.
std::string RungeKuttaErrorText(std::uint8_t errorCode);
// Shows the text and ends the program (exit code 1) through the installed reporter; codes 0
// and 5 report nothing. The default reporter writes to stderr and calls std::exit(1); a
// reporter that returns (as in tests) lets this call return.
void ReportRungeKuttaError(std::uint8_t errorCode);
using RungeKuttaReporter = std::function<void(const std::string& text)>;
void SetRungeKuttaReporter(RungeKuttaReporter reporter);  // empty restores the default

// ---- Model run ----

inline constexpr int kTickResultRows = 13;

struct VariantState {
  StateVector startState{};
  std::array<StateVector, kTickResultRows> results{};
};

struct ModelRun {
  std::array<VariantState, 3> variants{};  // James, Hume, Janmahasatian
};

struct TickOutputs {
  double jamesPlasma = 0, jamesEffect = 0;
  double humePlasma = 0, humeEffect = 0;
  double janmahasatianPlasma = 0, janmahasatianEffect = 0;
};

// The program-wide run; ResetModelRun/AdvanceModelRun without a run argument use it.
ModelRun& SharedModelRun();
void ResetModelRun(ModelRun& run);
inline void ResetModelRun() {
  ResetModelRun(SharedModelRun());
}
// Throws FloatingPointOverflow when a result is not finite, and std::bad_alloc when the
// integrator could not allocate its rows; either way every startState stays as it was.
TickOutputs AdvanceModelRun(ModelRun& run, DrugModel model, const PatientRecord& patient,
                            double rate, double ratePerMinuteFactor);
inline TickOutputs AdvanceModelRun(DrugModel model, const PatientRecord& patient, double rate,
                                   double ratePerMinuteFactor) {
  return AdvanceModelRun(SharedModelRun(), model, patient, rate, ratePerMinuteFactor);
}

}  // namespace velmora
