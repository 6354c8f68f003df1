// The pharmacokinetic engine: body-size measures, the drug models, the compartment system, the
// fixed-step Runge-Kutta integrator and the model run.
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
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/floating_point_overflow.h"

namespace velmora {

// ---- Body-size measures ----

struct PatientRecord {
  double ageYears = 0;
  double heightMetres = 0;
  double weightKg = 0;
  bool isMale = false;

  // The same patient: every field equal.
  friend bool operator==(const PatientRecord&, const PatientRecord&) = default;
};

enum class LbmVariant : int { James = 1, Hume = 2, Janmahasatian = 3 };
inline constexpr std::array<LbmVariant, 3> kLbmVariants = {LbmVariant::James, LbmVariant::Hume,
                                                           LbmVariant::Janmahasatian};

double LbmJames(bool isMale, double heightMetres, double weightKg, double ageYears);
double LbmHume(bool isMale, double heightMetres, double weightKg, double ageYears);
double LbmJanmahasatian(bool isMale, double heightMetres, double weightKg, double ageYears);
double LbmForVariant(LbmVariant variant, const PatientRecord& patient);
double BodyMassIndex(double heightMetres, double weightKg);

// What the window shows of a confirmed patient and the data file's header writes.
struct BodySize {
  std::array<double, 3> lbmKg{};  // in the order of kLbmVariants
  double bmi = 0;
};
BodySize BodySizeOf(const PatientRecord& patient);

// Fat-free mass after Al-Sallami, with the maturation factor, in the rounded coefficients the
// Eleveld models were fitted with.
double FatFreeMassAlSallami(bool isMale, double heightMetres, double weightKg, double ageYears);

// ---- Drug models ----

// Schnider and Minto run once per lean-body-mass variant; the Eleveld models bring their own
// fat-free mass and run once (TakesLbmVariant, engine/drug_kinetics.h).
enum class DrugModel { Schnider, Minto, EleveldPropofol, EleveldRemifentanil };

// A model as published: volumes (l), clearances (l/min), ke0 (per minute).
struct VolumesAndClearances {
  double V1 = 0, V2 = 0, V3 = 0;
  double CL1 = 0, CL2 = 0, CL3 = 0;
  double ke0 = 0;
};

struct ModelParameters {
  double V1 = 0, V2 = 0, V3 = 0;
  double k10 = 0, k12 = 0, k13 = 0, k21 = 0, k31 = 0, ke0 = 0;
};

// k10 = CL1/V1, k12 = CL2/V1, k13 = CL3/V1, k21 = CL2/V2, k31 = CL3/V3.
ModelParameters RateConstants(const VolumesAndClearances& model);

VolumesAndClearances MintoVolumesAndClearances(double ageYears, double lbmKg);
VolumesAndClearances SchniderVolumesAndClearances(double ageYears, double heightMetres,
                                                  double weightKg, double lbmKg);
ModelParameters MintoModel(double ageYears, double lbmKg);
ModelParameters SchniderModel(double ageYears, double heightMetres, double weightKg, double lbmKg);

// Eleveld propofol (2018): opioids given with propofol or not; blood sampled from an artery
// (the default) or a vein.
struct EleveldPropofolOptions {
  bool opioids = true;
  bool venous = false;
};
VolumesAndClearances EleveldPropofol(const PatientRecord& patient, EleveldPropofolOptions options);
// Eleveld remifentanil (2017).
VolumesAndClearances EleveldRemifentanil(const PatientRecord& patient);

// A model with its options; only Eleveld propofol takes any.
struct ModelChoice {
  ModelChoice(DrugModel chosen = DrugModel::Minto, EleveldPropofolOptions options = {})
      : model(chosen), eleveldPropofol(options) {}
  DrugModel model;
  EleveldPropofolOptions eleveldPropofol;
};

// A run holds one variant per lean-body-mass equation (James, Hume, Janmahasatian in that
// order) for Schnider and Minto, and a single variant for a model with its own body size.
inline constexpr std::size_t kMaxVariants = 3;
std::size_t VariantCount(DrugModel model);
// "james", "hume", "janmahasatian" or "eleveld".
std::string_view VariantName(DrugModel model, std::size_t variant);
// As the programs show it: "James", "Hume", "Janmahasatian" or "Eleveld".
std::string_view VariantTitle(DrugModel model, std::size_t variant);
VolumesAndClearances VariantVolumesAndClearances(const ModelChoice& choice, std::size_t variant,
                                                 const PatientRecord& patient);

struct NamedParameter {
  std::string_view name;  // "V1", "V2", "V3", "CL1", "CL2", "CL3" or "ke0"
  double value;
};
// The seven values in that order.
std::array<NamedParameter, 7> NamedParameters(const VolumesAndClearances& model);
// The engine does not refuse a model that is not positive (the programs show what they
// compute); callers warn. The values that are not greater than 0, NaN included, in order.
std::vector<NamedParameter> NonPositiveParameters(const VolumesAndClearances& model);

// The rate constants of one variant of the model for this patient.
ModelParameters VariantModelParameters(const ModelChoice& choice, std::size_t variant,
                                       const PatientRecord& patient);
ModelParameters VariantModelParameters(DrugModel model, LbmVariant variant,
                                       const PatientRecord& patient);

// ---- Compartment system ----

// Element 0 is time; 1..4 are C1, C2, C3, Ce. Also the integrator's row type.
using StateVector = std::array<double, 5>;
enum StateIndex : std::size_t { kT = 0, kC1 = 1, kC2 = 2, kC3 = 3, kCe = 4 };

struct SimulationParameters {
  double inputRate = 0;
  double V1 = 0, V2 = 0, V3 = 0, Ve = 0;
  double k10 = 0, k12 = 0, k21 = 0, k13 = 0, k31 = 0, k1e = 0, ke0 = 0;
};

SimulationParameters SimulationParametersFor(const ModelParameters& model, double rate,
                                             double weightKg, double ratePerMinuteFactor);

// The derivative of the compartment system, carrying its own parameters: any number of them
// may be in use at once, on any thread.
struct CompartmentSystem {
  SimulationParameters parameters;
  void operator()(const StateVector& input, StateVector& output) const;
};

// ---- Runge-Kutta integrator ----

using DerivativeFunction = std::function<void(const StateVector& input, StateVector& output)>;
using ResultsTable = StateVector*;  // rows from 0; the caller owns at least numResults + 1

// What the integrator may return, with the codes it has always had.
enum class IntegrationError : std::uint8_t {
  None = 0,
  BadResults = 1,
  TooFewIntervals = 2,
  BadEquations = 3,
  NoRange = 4,
  HeapFailure = 5,  // the rows could not be allocated; results untouched
};

IntegrationError RungeKuttaSystem(int numEquations, const StateVector& initialValues,
                                  const DerivativeFunction& derivatives, double lowerLimit,
                                  double upperLimit, int numResults, int numIntervals,
                                  ResultsTable results);

// Text shown for an error, empty for None and HeapFailure.
std::string RungeKuttaErrorText(IntegrationError error);

// An integration refused for its arguments. The engine only throws it; the program above
// decides what the user is told and whether the program ends.
class IntegrationFailure : public std::runtime_error {
 public:
  explicit IntegrationFailure(IntegrationError error)
      : std::runtime_error(RungeKuttaErrorText(error)), error_(error) {}
  IntegrationError error() const { return error_; }

 private:
  IntegrationError error_;
};

// ---- Model run ----

// Every run advances in ticks of 5 seconds; tick i (from 0) covers the seconds 5i to 5i + 5
// after Start.
inline constexpr int kTickSeconds = 5;
inline constexpr double kTickMinutes = 1.0 / 12;  // the same double as kTickSeconds / 60.0
static_assert(kTickMinutes == kTickSeconds / 60.0);

inline constexpr int kTickResultRows = 13;

// The first tick that starts at or after `seconds` from Start: 0 for Start and before, and for
// NaN. Exact: a time a hair past a tick's start belongs to the next tick. The record, the
// dosing advice and velmora-sim's targets place their times by it.
std::size_t TickAtOrAfter(double seconds);

struct VariantState {
  StateVector startState{};
  std::array<StateVector, kTickResultRows> results{};
};

// Variants in the order of VariantName; a one-variant model uses the first only.
struct ModelRun {
  std::array<VariantState, kMaxVariants> variants{};
};

// The three-variant outputs the programs show.
struct TickOutputs {
  double jamesPlasma = 0, jamesEffect = 0;
  double humePlasma = 0, humeEffect = 0;
  double janmahasatianPlasma = 0, janmahasatianEffect = 0;
};

inline constexpr int kTickMs = kTickSeconds * 1000;

// A rate or a bolus that acts inside a tick, at the millisecond it happened.
struct TickEvent {
  enum class Kind : std::uint8_t { Rate, Bolus };
  int atMs = 0;  // after the tick's start, 1 to kTickMs - 1: one at the start is the tick's own
  Kind kind = Kind::Rate;
  double value = 0;  // the new rate, or the bolus per kg
};

// What one tick of any model needs besides the run.
struct TickInput {
  ModelChoice model;
  PatientRecord patient;
  double rate = 0;  // in the drug's rate unit, from the start of the tick
  double ratePerMinuteFactor = 1;
  // Given at the start of the tick, per kg of body weight: mg/kg of propofol, mcg/kg of
  // remifentanil. Several boluses at one moment are passed as their sum.
  double bolusPerKg = 0;
  // Inside the tick, in time order; those of one millisecond act in the order given. A tick
  // with none is integrated exactly as it always was.
  std::vector<TickEvent> events{};

  // Every bolus of the tick, per kg: at its start and inside it.
  double BolusesPerKg() const;
  // The rate at the tick's end, which the next tick starts from.
  double EndRate() const;
};

// Plasma and effect-site concentration of each variant, the first variantCount filled.
struct TickConcentrations {
  std::size_t variantCount = 0;
  std::array<double, kMaxVariants> plasma{}, effect{};
};

void ResetModelRun(ModelRun& run);

// A pure function of its inputs and the run: runs on different threads do not meet.
//
// Each throws FloatingPointOverflow when a result is not finite, std::bad_alloc when the
// integrator could not allocate its rows, and IntegrationFailure when it refused its arguments;
// either way every startState stays as it was.
TickConcentrations AdvanceModelRun(ModelRun& run, const TickInput& input);
TickOutputs AdvanceModelRun(ModelRun& run, DrugModel model, const PatientRecord& patient,
                            double rate, double ratePerMinuteFactor);

// Whether the model could compute what `compute` asks of it. A result beyond the double range
// and rows the integrator could not have are answers about the input: false. An
// IntegrationFailure is a fault of the program, not an answer, and goes on to the caller with
// anything else, so that it is reported, never dropped.
template <typename Compute>
bool ModelComputes(Compute&& compute) {
  try {
    compute();
  } catch (const FloatingPointOverflow&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// One tick of one variant with the given parameters, as the run does it: the bolus raises C1 by
// bolusPerKg x weightKg / V1 (the effect site untouched), then 1/12 minute is integrated at the
// rate into results rows 0 to 5, in five steps of 1 s. startState is left for the caller to
// advance.
//
// Each event inside the tick cuts it: the tick is integrated up to the event, the event acts
// (a rate changes the input from then on, a bolus raises C1 at that instant) and the tick goes
// on; each piece in ceil(piece / 1 s) equal steps, so that no step crosses an event. Row 0 is
// then the tick's start, row s (1 to 5) the end of the first step that ends at or after s
// seconds, as the integrator itself chooses its rows.
void IntegrateVariantTick(VariantState& state, const ModelParameters& model, double rate,
                          double weightKg, double ratePerMinuteFactor, double bolusPerKg,
                          const std::vector<TickEvent>& events = {});

}  // namespace velmora
