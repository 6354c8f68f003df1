/*
 * Replays two case records, one of propofol and one of remifentanil, through the models the
 * pairings name, and reads the drugs' joint effect from the states reached. Update sorts the
 * records by drug, puts their events on one timeline counted from the earlier Start, advances each
 * model's side to the current tick and builds one set of figures per pairing from the two sides it
 * names. Sides and the inputs they came from are kept between calls: when the new inputs only
 * extend the old, just the ticks since the last call are replayed; otherwise the sides are rebuilt
 * from tick 0.
 */
#include "bedside/interaction.h"

#include <algorithm>
#include <cmath>

#include "engine/drug_kinetics.h"
#include "engine/infusion_record.h"

namespace velmora {

namespace {

// One model of one drug, run through its record to now.
struct ModelSide {
  ModelChoice model;
  double ratePerMinuteFactor = 1;
  // The last rate set, 0 after an Abort; the projection ahead goes on at this rate.
  double rateNow = 0;
  InfusionRecord record;
  // Carried from call to call, whereas `record` is built anew by each Advance.
  ModelRun run;
  std::vector<Washout> washouts;
  std::vector<ProjectedCurve> ahead, stopped;
  // Appended to by each Advance, so entry i belongs to the end of tick i counted from 0, which is
  // what Path relies on for its times.
  std::vector<std::vector<double>> effects;  // per variant, each tick's effect site
};

bool Started(const CaseRecord& record) {
  return std::any_of(record.events.begin(), record.events.end(),
                     [](const CaseEvent& e) { return e.kind == CaseEventKind::Start; });
}

struct TimedBolus {
  std::int64_t at = 0;
  double perKg = 0;
};

// Boluses at one tick's start act together, their doses added before they are made per kg, as
// the programs give them and velmora-sim replays them; one kept per kg acts as given.
std::vector<TimedBolus> BolusesOf(const CaseRecord& record, std::int64_t shiftMs) {
  const CaseHeader& h = record.header;
  std::vector<TimedBolus> boluses;
  bool joinable = false;  // the last bolus was not one per kg
  std::int64_t lastAt = 0;
  double lastDose = 0;
  for (const CaseEvent& event : record.events) {
    if (event.kind != CaseEventKind::Bolus) continue;
    const std::int64_t at = event.ms + shiftMs;
    if (event.unit == h.doseUnit + "/kg") {
      boluses.push_back({at, event.value});
      // Keeps a later plain dose at the same time from being added to this entry, whose perKg did
      // not come from lastDose.
      joinable = false;
    } else if (joinable && lastAt == at && at % kTickMs == 0) {
      // The sum is divided afresh instead of adding quotients: 100 and then 50 at one tick's start
      // for 50 kg give 2 first, then 150 / 50 = 3 in the same entry. Boluses at one time that is
      // not a multiple of kTickMs stay separate.
      lastDose += event.value;
      boluses.back().perKg = lastDose / h.patient.weightKg;
    } else {
      joinable = true;
      lastAt = at;
      lastDose = event.value;
      boluses.push_back({at, event.value / h.patient.weightKg});
    }
  }
  return boluses;
}

// The record's rates (Abort stops the pump) and boluses on the timeline `shiftMs` later.
InfusionRecord RecordOnTimeline(const CaseRecord& record, ModelSide& side, std::int64_t shiftMs,
                                std::int64_t ticks) {
  InfusionRecord out(side.model, side.ratePerMinuteFactor, record.header.patient);
  for (const CaseEvent& event : record.events) {
    if (event.kind != CaseEventKind::Rate && event.kind != CaseEventKind::Abort) continue;
    const double rate = event.kind == CaseEventKind::Rate ? event.value : 0;
    out.SetRateAt(event.ms + shiftMs, rate);
    // Events are taken in the order written, so the last Rate or Abort decides what the projection
    // runs at.
    side.rateNow = rate;
  }
  for (const TimedBolus& bolus : BolusesOf(record, shiftMs)) out.AddBolusAt(bolus.at, bolus.perKg);
  out.SetTicks(static_cast<std::size_t>(ticks));
  return out;
}

// Each model of the record's drug that a pairing takes, from an empty body.
void AddSides(const CaseRecord& record, const std::vector<ModelChoice>& models,
              std::vector<ModelSide>& sides) {
  // Update has refused drugs without kinetics before it gets here, so the pointer is not null.
  const DrugKinetics& kinetics = *FindDrugKinetics(record.header.drug);
  for (const ModelChoice& model : models) {
    ModelSide& side = sides.emplace_back();
    side.model = model;
    side.ratePerMinuteFactor = kinetics.ratePerMinuteFactor;
    side.washouts = WashoutsFor(side.run, model, record.header.patient);
    side.effects.resize(VariantCount(model.model));
  }
}

// The side's record as it now stands, run on from `fromTick` to `ticks` and projected from there.
void Advance(ModelSide& side, const CaseRecord& record, std::int64_t shiftMs, std::size_t fromTick,
             std::int64_t ticks) {
  const PatientRecord& patient = record.header.patient;
  // The whole record is rebuilt, since new events may have come, but only the ticks from
  // `fromTick` are replayed: the run's state and `effects` already hold the earlier ones.
  side.record = RecordOnTimeline(record, side, shiftMs, ticks);
  Replay(side.run, side.record, fromTick, side.record.ticks(),
         [&side](std::size_t, const TickInput&, const TickConcentrations& c) {
           for (std::size_t v = 0; v < c.variantCount && v < side.effects.size(); ++v) {
             side.effects[v].push_back(c.effect[v]);
           }
         });
  side.ahead = ProjectModelRun(side.run, side.model, patient, side.rateNow,
                               side.ratePerMinuteFactor, kInteractionAheadTicks);
  side.stopped = ProjectModelRun(side.run, side.model, patient, 0, side.ratePerMinuteFactor,
                                 kInteractionAheadTicks);
}

const ModelSide& SideOf(const std::vector<ModelSide>& sides, DrugModel model) {
  // There is no check for a model that is not found: callers may ask only for models that AddSides
  // put into `sides`.
  return *std::find_if(sides.begin(), sides.end(),
                       [model](const ModelSide& s) { return s.model.model == model; });
}

std::vector<EffectPair> Pairs(const ProjectedCurve& propofol, const ProjectedCurve& remifentanil,
                              const EffectPair& now) {
  std::vector<EffectPair> pairs{now};
  // Projected point i is the end of the (i + 1)th tick from now; with 12 ticks to the minute, i =
  // 11 lies one minute ahead. The shorter curve sets the length.
  for (std::size_t i = 0; i < propofol.size() && i < remifentanil.size(); ++i) {
    pairs.push_back({now.minutes + static_cast<double>(i + 1) * kTickMinutes, propofol[i].effect,
                     remifentanil[i].effect});
  }
  return pairs;
}

// The path since the earlier Start, every tick while it has fewer than the most points drawn.
std::vector<EffectPair> Path(const ModelSide& propofol, const ModelSide& remifentanil,
                             std::size_t variant) {
  const std::vector<double>& p = propofol.effects[variant];
  const std::vector<double>& r = remifentanil.effects[variant];
  const std::size_t ticks = std::min(p.size(), r.size());
  // Rounds ticks / kInteractionMaxPathPoints up: 1000 ticks give 1, 2500 give 3499 / 1000 = 3.
  const std::size_t every =
      std::max<std::size_t>(1, (ticks + kInteractionMaxPathPoints - 1) / kInteractionMaxPathPoints);
  std::vector<EffectPair> path{{0, 0, 0}};
  for (std::size_t i = 0; i < ticks; ++i) {
    // The last tick is kept even when it is off the stride, so that the path ends at now. With
    // 2500 ticks and a stride of 3, that adds tick 2500 after tick 2499.
    if ((i + 1) % every == 0 || i + 1 == ticks) {
      path.push_back({static_cast<double>(i + 1) * kTickMinutes, p[i], r[i]});
    }
  }
  return path;
}

PairingFigures FiguresOf(const Pairing& pairing, const std::vector<ModelSide>& sides,
                         std::int64_t ticks) {
  const ModelSide& p = SideOf(sides, pairing.propofol.model);
  const ModelSide& r = SideOf(sides, pairing.remifentanil.model);
  const std::size_t v = pairing.variant;
  // After the replay, a variant's startState is its state at the start of the next tick, which is
  // the present moment. One variant index serves both drugs.
  const StateVector& ps = p.run.variants[v].startState;
  const StateVector& rs = r.run.variants[v].startState;
  PairingFigures f;
  const std::string_view name = VariantTitle(pairing.propofol.model, v);
  f.name.assign(name.begin(), name.end());
  f.approximation = pairing.approximation;
  f.now = {static_cast<double>(ticks) * kTickMinutes, ps[kCe], rs[kCe]};
  f.pTol = PTol(ps[kCe], rs[kCe]);
  f.pToss = PToss(ps[kCe], rs[kCe]);
  f.minutesToResponse = MinutesToResponse(p.washouts[v], ps, r.washouts[v], rs);
  f.path = Path(p, r, v);
  // A variant that either side has no projection for leaves the curve empty instead of failing the
  // whole pairing.
  if (v < p.ahead.size() && v < r.ahead.size()) f.ahead = Pairs(p.ahead[v], r.ahead[v], f.now);
  if (v < p.stopped.size() && v < r.stopped.size()) {
    f.stopped = Pairs(p.stopped[v], r.stopped[v], f.now);
  }
  return f;
}

std::vector<ModelChoice> ModelsOf(const std::array<Pairing, 4>& pairings, bool propofol) {
  std::vector<ModelChoice> models;
  for (const Pairing& p : pairings) {
    const ModelChoice& m = propofol ? p.propofol : p.remifentanil;
    // A model shared by several pairings is taken once, so it is replayed once per call. Models
    // count as the same by `model` alone.
    if (std::none_of(models.begin(), models.end(),
                     [&](const ModelChoice& c) { return c.model == m.model; })) {
      models.push_back(m);
    }
  }
  return models;
}

// What a call computed from, to tell whether the next call's records only grew.
struct Computed {
  PatientRecord patient;
  EleveldPropofolOptions options;
  std::int64_t origin = 0;
  std::array<std::int64_t, 2> shifts{};
  std::array<std::vector<CaseEvent>, 2> events;  // propofol's, remifentanil's
};

// Compares just the fields the replay reads, so a changed Mark text, for example, does not force a
// new run.
bool SameEvent(const CaseEvent& a, const CaseEvent& b) {
  return a.ms == b.ms && a.kind == b.kind && a.value == b.value && a.unit == b.unit;
}

// The events of `now` are those of `before` and more, none of the more before `doneMs`.
bool OnlyGrew(const std::vector<CaseEvent>& before, const std::vector<CaseEvent>& now,
              std::int64_t shiftMs, std::int64_t doneMs) {
  if (now.size() < before.size()) return false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (!SameEvent(before[i], now[i])) return false;
  }
  for (std::size_t i = before.size(); i < now.size(); ++i) {
    // An event inside ticks already replayed would change their result. With 12 ticks done, doneMs
    // is 60000: a new event at 59900 on the timeline means starting over, one at 60000 acts in the
    // next tick and does not.
    if (now[i].ms + shiftMs < doneMs) return false;
  }
  return true;
}

}  // namespace

struct Interaction::State {
  std::optional<Computed> computed;
  std::vector<ModelSide> sides;
  // How far `sides` have been replayed; it is meaningful only while `computed` holds a value.
  std::int64_t ticksDone = 0;
};

Interaction::Interaction() : state_(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to destroy it, and the header only
// declares that type.
Interaction::~Interaction() = default;

// Refusals return before the kept state is touched, so a later valid call can still go on from it.
// A successful reading keeps the default refusal, NotComputable; whether `figures` is set tells
// success.
InteractionReading Interaction::Update(const CaseRecord& first, const CaseRecord& second,
                                       std::int64_t wallNowMs) {
  InteractionReading reading;
  const DrugKinetics* k1 = FindDrugKinetics(first.header.drug);
  const DrugKinetics* k2 = FindDrugKinetics(second.header.drug);
  if (k1 == nullptr || k2 == nullptr || k1->drug == k2->drug) {
    reading.refusal = InteractionRefusal::NotBothDrugs;
    return reading;
  }
  if (!(first.header.patient == second.header.patient)) {
    reading.refusal = InteractionRefusal::DifferentPatients;
    return reading;
  }
  const CaseRecord& propofol = k1->drug == Drug::Propofol ? first : second;
  const CaseRecord& remifentanil = k1->drug == Drug::Propofol ? second : first;

  // The timeline starts at the earlier Start; a record not started gives nothing.
  std::optional<std::int64_t> origin;
  for (const CaseRecord* r : {&propofol, &remifentanil}) {
    if (!Started(*r)) continue;
    origin = origin ? std::min(*origin, r->header.wallStartMs) : r->header.wallStartMs;
  }
  // Only whole ticks count: 12400 ms after the origin gives 2 ticks of 5000 ms. A wall clock
  // before the origin gives 0.
  const std::int64_t ticks =
      origin ? std::max<std::int64_t>(0, (wallNowMs - *origin) / kTickMs) : 0;
  Computed now{propofol.header.patient,
               propofol.header.eleveldPropofol,
               origin.value_or(0),
               {},
               {propofol.events, remifentanil.events}};
  const CaseRecord* records[] = {&propofol, &remifentanil};
  for (std::size_t d = 0; d < 2; ++d) {
    // Added to an event's time from its own Start: a record started 90 s after the other gets
    // 90000, the earlier one 0.
    now.shifts[d] = Started(*records[d]) ? records[d]->header.wallStartMs - now.origin : 0;
  }

  State& s = *state_;
  // Points into s.computed, so it must not be read once that is reset below.
  const Computed* was = s.computed ? &*s.computed : nullptr;
  // A second drug starting later changes its shift, and a wall clock set back can make `ticks`
  // fall below ticksDone; both start the run over, as does a change of patient or options.
  bool goesOn = was != nullptr && was->patient == now.patient &&
                was->options.opioids == now.options.opioids &&
                was->options.venous == now.options.venous && was->origin == now.origin &&
                was->shifts == now.shifts && ticks >= s.ticksDone;
  for (std::size_t d = 0; goesOn && d < 2; ++d) {
    goesOn = OnlyGrew(was->events[d], now.events[d], now.shifts[d], s.ticksDone * kTickMs);
  }
  const std::array<Pairing, 4> pairings = Pairings(now.options);
  if (!goesOn) {
    s.sides.clear();
    s.ticksDone = 0;
    // Propofol's sides must go in first: the loop below tells the drugs apart by index.
    AddSides(propofol, ModelsOf(pairings, true), s.sides);
    AddSides(remifentanil, ModelsOf(pairings, false), s.sides);
  }
  // A failure midway can leave some sides further on than others; with `computed` empty, the next
  // call rebuilds them all.
  s.computed.reset();  // until this call has computed
  InteractionFigures figures;
  figures.ticks = ticks;
  const bool computed = ModelComputes([&] {
    const std::size_t propofolSides = ModelsOf(pairings, true).size();
    for (std::size_t i = 0; i < s.sides.size(); ++i) {
      const std::size_t d = i < propofolSides ? 0 : 1;
      Advance(s.sides[i], *records[d], now.shifts[d], static_cast<std::size_t>(s.ticksDone), ticks);
    }
    for (std::size_t i = 0; i < pairings.size(); ++i) {
      figures.pairings[i] = FiguresOf(pairings[i], s.sides, ticks);
    }
    figures.eleveldBis =
        EleveldBis(SideOf(s.sides, DrugModel::EleveldPropofol).run.variants[0].startState[kCe],
                   propofol.header.patient.ageYears);
  });
  if (!computed) return reading;
  s.ticksDone = ticks;
  s.computed = std::move(now);
  reading.figures = std::move(figures);
  return reading;
}

InteractionReading ComputeInteraction(const CaseRecord& first, const CaseRecord& second,
                                      std::int64_t wallNowMs) {
  // A new Interaction has nothing kept, so both records are replayed from tick 0.
  return Interaction().Update(first, second, wallNowMs);
}

}  // namespace velmora
