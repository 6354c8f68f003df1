// velmora-sim --pd: each drug's record through each of its models, as a run of that drug alone
// would go, and per pairing of their effect sites what the two mean together.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>

#include "apps/sim.h"
#include "engine/pharmacodynamics.h"
#include "engine/projection.h"

namespace velmora::sim {

namespace {

constexpr std::size_t kFlushBytes = 1 << 16;

Drug DrugOf(DrugModel model) {
  for (const DrugKinetics& kinetics : kDrugKinetics) {
    const auto& others = kinetics.otherModels;
    if (kinetics.defaultModel == model ||
        std::find(others.begin(), others.end(), model) != others.end()) {
      return kinetics.drug;
    }
  }
  return Drug::Propofol;  // unreachable: every model is some drug's
}

// One model's run, from the rates and boluses of its drug; the patient is fixed for the run, and
// so is each variant's stopped-infusion system.
struct ModelSide {
  InfusionRecord record;
  ModelRun run;
  std::vector<Washout> washouts;
};

InfusionRecord RecordOfDrug(const SimOptions& options, const ModelChoice& model) {
  const Drug drug = DrugOf(model.model);
  if (drug == options.drug) return RecordOf(options, model);
  SimOptions other = options;
  other.drug = drug;
  other.ratePerMinuteFactor = KineticsOf(drug).ratePerMinuteFactor;
  other.rates = options.withRates;
  other.boluses = options.withBoluses;
  return RecordOf(other, model);
}

std::vector<ModelSide> SidesOf(const SimOptions& options) {
  std::vector<ModelSide> sides;
  for (const ModelChoice& model : PairedModels(options)) {
    ModelSide& side = sides.emplace_back();
    side.record = RecordOfDrug(options, model);
    side.washouts = WashoutsFor(side.run, model, options.patient);
  }
  return sides;
}

// The side of `model`, which PairedModels holds.
const ModelSide& SideOf(const std::vector<ModelSide>& sides, DrugModel model) {
  return *std::find_if(sides.begin(), sides.end(), [model](const ModelSide& side) {
    return side.record.model().model == model;
  });
}

// "james_p_tol,james_p_toss,...,eleveld_bis,james_response_s,...".
std::string Header(const std::array<Pairing, 4>& pairings) {
  std::string probabilities, responses;
  for (const Pairing& p : pairings) {
    const std::string name(VariantName(p.propofol.model, p.variant));
    probabilities += "," + name + "_p_tol," + name + "_p_toss";
    responses += "," + name + "_response_s";
  }
  return "time_s" + probabilities + ",eleveld_bis" + responses + "\n";
}

struct EffectSites {
  const ModelSide& propofol;
  const ModelSide& remifentanil;
  std::size_t variant;

  const StateVector& Propofol() const { return propofol.run.variants[variant].startState; }
  const StateVector& Remifentanil() const { return remifentanil.run.variants[variant].startState; }
};

// Whole seconds, rounded up, so that P_TOSS is surely below 0.5 by then; empty past 24 hours.
void AppendResponse(std::string& csv, const EffectSites& e) {
  const std::optional<double> minutes =
      MinutesToResponse(e.propofol.washouts[e.variant], e.Propofol(),
                        e.remifentanil.washouts[e.variant], e.Remifentanil());
  csv += ',';
  if (!minutes) return;
  char text[24];
  const auto seconds = static_cast<std::int64_t>(std::ceil(*minutes * 60));
  csv.append(text, std::to_chars(text, text + sizeof text, seconds).ptr);
}

void AppendRow(std::string& csv, std::int64_t timeSeconds, const std::vector<ModelSide>& sides,
               const std::array<Pairing, 4>& pairings, double ageYears) {
  std::vector<EffectSites> sites;
  for (const Pairing& p : pairings) {
    sites.push_back(
        {SideOf(sides, p.propofol.model), SideOf(sides, p.remifentanil.model), p.variant});
  }
  char time[24];
  csv.append(time, std::to_chars(time, time + sizeof time, timeSeconds).ptr);
  for (const EffectSites& e : sites) {
    csv += ',';
    AppendNumber(csv, PTol(e.Propofol()[kCe], e.Remifentanil()[kCe]));
    csv += ',';
    AppendNumber(csv, PToss(e.Propofol()[kCe], e.Remifentanil()[kCe]));
  }
  csv += ',';
  AppendNumber(csv,
               EleveldBis(SideOf(sides, DrugModel::EleveldPropofol).run.variants[0].startState[kCe],
                          ageYears));
  for (const EffectSites& e : sites) AppendResponse(csv, e);
  csv += '\n';
}

// Every side through one tick; false when a side's concentrations are below 0.
bool AdvanceSides(std::vector<ModelSide>& sides, std::size_t tick) {
  bool belowZero = false;
  for (ModelSide& side : sides) {
    Replay(side.run, side.record, tick, tick + 1,
           [&](std::size_t, const TickInput&, const TickConcentrations& c) {
             belowZero = belowZero || AnyBelowZero(c);
           });
  }
  return !belowZero;
}

}  // namespace

std::vector<ModelChoice> PairedModels(const SimOptions& options) {
  std::vector<ModelChoice> models;
  for (const Pairing& p : Pairings(options.model.eleveldPropofol)) {
    for (const ModelChoice& model : {p.propofol, p.remifentanil}) {
      if (std::none_of(models.begin(), models.end(),
                       [&](const ModelChoice& m) { return m.model == model.model; })) {
        models.push_back(model);
      }
    }
  }
  return models;
}

int PrintInteraction(const SimOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<ModelSide> sides = SidesOf(options);
  const std::array<Pairing, 4> pairings = Pairings(options.model.eleveldPropofol);
  std::string csv = Header(pairings);
  const std::size_t ticks = sides.front().record.ticks();
  std::size_t ticksDone = 0;  // by every side: a row is written whole or not at all
  try {
    for (; ticksDone < ticks; ++ticksDone) {
      if (!AdvanceSides(sides, ticksDone)) return TickFailed(csv, "below 0", ticksDone, out, err);
      const auto tickEnd = static_cast<std::int64_t>(ticksDone + 1) * velmora::kTickSeconds;
      if (tickEnd % options.everySeconds == 0) {
        AppendRow(csv, tickEnd, sides, pairings, options.patient.ageYears);
      }
      if (csv.size() >= kFlushBytes) {
        out << csv;
        csv.clear();
      }
    }
  } catch (const FloatingPointOverflow&) {
    return TickFailed(csv, "not finite", ticksDone, out, err);
  }
  return WriteOut(csv, out, err);
}

}  // namespace velmora::sim
