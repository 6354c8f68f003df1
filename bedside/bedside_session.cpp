/*
 * Keeps one case from the confirmed patient to its abort. What the user gives goes to the model
 * run, and during a run it also becomes an event, kept in events_ and returned as a record line in
 * the SessionChange; the caller does the writing. Tick lets the run catch up with the clock, and
 * the run's observer puts the computed ticks and data rows into the same change. Corrections leave
 * earlier events as they are: they are added as events, and the run is computed again from Start.
 * The plan reads the run and gives advice but never alters it.
 */
#include "bedside/bedside_session.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

// With ticks of 5 seconds a row stands for 30 seconds.
constexpr int kTicksPerRow = 6;

// The two kinds that change what the model computes, and so the ones a correction may replace or
// add.
bool IsEntry(CaseEventKind kind) {
  return kind == CaseEventKind::Rate || kind == CaseEventKind::Bolus;
}

// The result refers into `record` or to one of the statics, so it lasts as long as the header
// does. The statics are there because a temporary string would be gone on return.
const std::string& UnitOf(CaseEventKind kind, const CaseHeader& record) {
  static const std::string none, ml("ml");
  if (kind == CaseEventKind::Rate) return record.rateUnit;
  if (kind == CaseEventKind::Bolus) return record.doseUnit;
  return kind == CaseEventKind::Syringe ? ml : none;
}

}  // namespace

// run_ is built from setup_, since the parameter has been moved from by then; setup_ therefore has
// to be declared before run_.
BedsideSession::BedsideSession(SessionSetup setup)
    : setup_(std::move(setup)), run_(setup_.model, setup_.ratePerMinuteFactor, setup_.second) {
  // The observer holds `this`, so the session has to stay at the address where it was built.
  run_.OnTick([this](const BedsideTick& tick) { CollectTick(tick); });
}

// A tick is computed for both models or for neither, so a patient has to suit both.
std::vector<ModelChoice> BedsideSession::Models() const {
  std::vector<ModelChoice> models{setup_.model};
  if (run_.secondModel()) models.push_back(*run_.secondModel());
  return models;
}

std::optional<PatientRefusal> BedsideSession::ConfirmPatient(const PatientRecord& patient) {
  std::optional<PatientRefusal> refusal = CheckPatient(patient, Models());
  if (refusal) return refusal;
  // A refused patient has returned above and leaves the one confirmed before in place. An accepted
  // one also allows plans again after an abort.
  patient_ = patient;
  hasPatient_ = true;
  planEnded_ = false;
  return std::nullopt;
}

void BedsideSession::SetSecondModelOptions(const EleveldPropofolOptions& options) {
  if (!run_.secondModel() || running()) return;
  ModelChoice second = *run_.secondModel();
  second.eleveldPropofol = options;
  run_.SetSecondModel(second);
}

// Rows are counted from the moment the file opens: the first comes with the sixth tick after it,
// and boluses from earlier ticks are not in it.
void BedsideSession::SetDataFileOpen(bool open) {
  dataFileOpen_ = open;
  ticksSinceRow_ = 0;
  bolusSinceRow_ = 0;
}

void BedsideSession::Record(SessionChange& change, CaseEventKind kind, std::int64_t ms,
                            double value, const std::optional<TypedAs>& typed) {
  CaseEvent event{.ms = ms,
                  .kind = kind,
                  .value = value,
                  .unit = UnitOf(kind, setup_.record),
                  .typedValue = typed ? typed->value : 0,
                  .typedUnit = typed ? typed->unit : std::string()};
  // The line is made before the event is moved away. Corrections name an entry by its index in
  // events_ and write its line number, so an event and its line are added together.
  change.recordLines.push_back(EventLine(event));
  events_.push_back(std::move(event));
}

// The rate confirmed with Start acts at Start, with the boluses given before it.
SessionChange BedsideSession::Start(std::int64_t nowMs, const RecordStart& context) {
  SessionChange change;
  // Read before the run starts and confirmed again below at the same nowMs, which gives the change
  // its acting time; its record line stands at 0 ms.
  const double rate = run_.confirmedRate();
  run_.Start(nowMs);
  run_.RateSettled();
  planEnded_ = false;
  wallStartMs_ = context.wallStartMs;
  ticksSinceRow_ = 0;
  bolusSinceRow_ = 0;
  // No row of this run is in the record yet; -1 lies below the time of any row.
  rowsRecordedUntilMs_ = -1;
  events_.clear();

  CaseHeader header = setup_.record;
  // The options may have been changed since the session was set up, so the header takes them from
  // the run's second model and not from setup_.
  if (run_.secondModel()) header.eleveldPropofol = run_.secondModel()->eleveldPropofol;
  header.patient = patient_;
  header.timeZone = context.timeZone;
  header.date = context.date;
  header.wallStartMs = context.wallStartMs;
  header.monotonicStartMs = nowMs;
  header.dataFile = context.dataFile;
  header.dataHeader = context.dataHeader;
  header.timeFormat = context.timeFormat;
  header.timeLocale = context.timeLocale;
  header.syringeConcentration = syringe_.concentrationPerMl;
  change.recordLines.push_back(HeaderLine(header));

  Record(change, CaseEventKind::Start, 0);
  change.actsAtMs = run_.ConfirmRate(nowMs, rate);
  Record(change, CaseEventKind::Rate, 0, rate, startRateTyped_);
  // Boluses given before Start wrote no lines of their own, so their sum gets one here: 20 and
  // then 30 are recorded as a bolus of 50.
  if (run_.pendingBolusDose() > 0) {
    Record(change, CaseEventKind::Bolus, 0, run_.pendingBolusDose(),
           bolusesBeforeStart_ == 1 ? startBolusTyped_ : std::nullopt);
  }
  syringe_.putInMs = 0;
  syringe_.volumeMl = syringe_.nextVolumeMl;
  if (syringe_.concentrationPerMl) Record(change, CaseEventKind::Syringe, 0, syringe_.volumeMl);
  // What was typed belonged to this Start; kept, it would be recorded again with the rate of a
  // later run.
  startRateTyped_.reset();
  startBolusTyped_.reset();
  bolusesBeforeStart_ = 0;
  if (bolusLine_.atStart) bolusLine_.atStart = false;
  return change;
}

SessionChange BedsideSession::Abort(std::int64_t nowMs) {
  SessionChange change;
  // Recorded before the run stops, while it still counts as running. events_ is kept, so the dose
  // given can still be asked for after the abort.
  if (running()) {
    Record(change, CaseEventKind::Abort, std::max<std::int64_t>(0, nowMs - run_.startMs()));
  }
  run_.Stop();
  // Only a tick that computed gave the bolus: one not yet reached is not given.
  if (bolusLine_.tick > run_.lastTick().index || bolusLine_.atStart) bolusLine_ = {};
  // Blocks MakePlan until a patient is confirmed or a run is started or resumed.
  planEnded_ = true;
  plan_.Clear();
  return change;
}

SessionChange BedsideSession::Tick(std::int64_t nowMs) {
  SessionChange change;
  if (!running()) return change;
  CatchUp(change, nowMs);
  if (run_.ReminderStep()) change.reminderDue = true;
  return change;
}

void BedsideSession::CatchUp(SessionChange& change, std::int64_t nowMs) {
  // CollectTick writes through this pointer while run_.CatchUp runs. It is set back to null below
  // because the change belongs to the caller.
  collecting_ = &change;
  CatchUpResult result;
  try {
    result = run_.CatchUp(nowMs, patient_);
  } catch (const IntegrationFailure& failure) {
    change.fault = failure.what();
    result.lastFailed = true;
  }
  collecting_ = nullptr;
  change.failedTicks = result.failed;
  change.lastTickFailed = result.lastFailed;
  if (result.failed > 0) BolusLineTicked();
}

// Each tick computed goes to the change; every sixth, with a data file, makes a row.
void BedsideSession::CollectTick(const BedsideTick& tick) {
  if (collecting_ == nullptr) return;
  collecting_->ticks.push_back(tick);
  if (!dataFileOpen_) return;
  ++ticksSinceRow_;
  bolusSinceRow_ += tick.bolusDose;
  // The row shows the sixth tick but the boluses of all six, so a bolus given in the third is not
  // lost from the file.
  if (ticksSinceRow_ != kTicksPerRow) return;
  collecting_->rows.push_back({tick, bolusSinceRow_});
  const std::int64_t ms = tick.index * kBedsideTickMs;
  // After a resume or a correction the same ticks are computed again. Their rows go to the change,
  // but one already in the record gets no second line: with rows recorded to 60000 ms, tick 12
  // adds none and tick 18, at 90000 ms, does.
  if (ms > rowsRecordedUntilMs_) Record(*collecting_, CaseEventKind::Row, ms);
  ticksSinceRow_ = 0;
  bolusSinceRow_ = 0;
}

// A tick that failed passed its bolus on to the next one's start: the line names that time.
void BedsideSession::BolusLineTicked() {
  if (bolusLine_.dose <= 0 || bolusLine_.atStart) return;
  if (bolusLine_.tick <= run_.lastTick().index) return;  // given
  const std::int64_t next = run_.ticksDone() + 1;
  // The bolus lies in a tick still to come, so no failed tick has moved it.
  if (bolusLine_.tick >= next) return;
  // Tick n begins at (n - 1) x 5000 ms. A bolus at 12000 ms belongs to tick 3; if that fails and
  // ticksDone is 3, the line moves to tick 4 at 15000 ms.
  bolusLine_.tick = next;
  bolusLine_.atMs = (next - 1) * kBedsideTickMs;
}

// A trial tick on a copy of the run: a rate the model cannot compute never reaches the run.
// Before any patient, the rate must at least give a finite dose for the heaviest patient.
EntryCheck BedsideSession::CheckRate(double rate) const {
  const LimitVerdict verdict = CheckLimit(LimitsOf(setup_.drug).rate, rate);
  // The hard limit comes first and spares the trial tick. The soft limit is reported last, so a
  // rate that is above it and cannot be computed comes back as NotComputable.
  if (verdict == LimitVerdict::AboveHard) return EntryCheck::AboveHard;
  const bool computes = hasPatient_
                            ? run_.RateComputes(rate, patient_)
                            : std::isfinite(rate * kMaxWeightKg * setup_.ratePerMinuteFactor);
  if (!computes) return EntryCheck::NotComputable;
  return verdict == LimitVerdict::AboveSoft ? EntryCheck::AboveSoft : EntryCheck::Ok;
}

EntryCheck BedsideSession::CheckBolus(double dose) const {
  // The limit is per kg, so a confirmed patient is needed: 100 at 50 kg is checked as 2.
  const LimitVerdict verdict =
      CheckLimit(LimitsOf(setup_.drug).bolusPerKg, dose / patient_.weightKg);
  if (verdict == LimitVerdict::AboveHard) return EntryCheck::AboveHard;
  if (!run_.BolusComputes(dose, patient_)) return EntryCheck::NotComputable;
  return verdict == LimitVerdict::AboveSoft ? EntryCheck::AboveSoft : EntryCheck::Ok;
}

SessionChange BedsideSession::ConfirmRate(std::int64_t nowMs, double rate,
                                          const std::optional<TypedAs>& typed) {
  SessionChange change;
  change.actsAtMs = run_.ConfirmRate(nowMs, rate);
  if (running()) {
    // Recorded at the time it acts and not at nowMs: if the tick was computed ahead of the clock,
    // the rate waits for the next one, and a replay must put it there too. The limits are not
    // checked here; CheckRate is for the caller to ask first.
    Record(change, CaseEventKind::Rate, change.actsAtMs, rate, typed);
  } else {
    startRateTyped_ = typed;
  }
  run_.RateSettled();
  return change;
}

SessionChange BedsideSession::GiveBolus(std::int64_t nowMs, double dose,
                                        const std::optional<TypedAs>& typed) {
  SessionChange change;
  const std::int64_t at = run_.GiveBolus(nowMs, dose);
  change.actsAtMs = at;
  if (running()) {
    Record(change, CaseEventKind::Bolus, at, dose, typed);
  } else {
    ++bolusesBeforeStart_;  // several add up to one dose at Start, no longer one typed number
    startBolusTyped_ = typed;
  }
  TellBolus(at, dose, !running());
  return change;
}

// Boluses given at one moment add up in the line, as they do in the tick.
void BedsideSession::TellBolus(std::int64_t atMs, double dose, bool atStart) {
  const bool sameMoment =
      bolusLine_.dose > 0 && bolusLine_.atMs == atMs && bolusLine_.atStart == atStart;
  // The division counts whole ticks from Start, so 0 to 4999 ms give tick 1 and 5000 ms gives tick
  // 2. A bolus at another moment replaces the one shown.
  bolusLine_ = {atMs / kBedsideTickMs + 1, sameMoment ? bolusLine_.dose + dose : dose, atStart,
                atMs};
}

bool BedsideSession::SetSyringeConcentration(double perMl) {
  // The record's header states one concentration for the run, so it is fixed while running.
  // Written as !(perMl > 0), the test refuses NaN as well as 0 and negative values.
  if (running() || !(perMl > 0) || !std::isfinite(perMl)) return false;
  syringe_.concentrationPerMl = perMl;
  return true;
}

bool BedsideSession::SetSyringeVolume(double ml) {
  if (!(ml > 0) || !std::isfinite(ml)) return false;
  // Allowed during a run, because it touches the next syringe and not the one in the pump;
  // NewSyringe or Start takes it over.
  syringe_.nextVolumeMl = ml;
  return true;
}

SessionChange BedsideSession::NewSyringe(std::int64_t nowMs) {
  SessionChange change;
  if (!running()) return change;
  // From here on the time to empty is reckoned from this moment and this volume.
  syringe_.putInMs = std::max<std::int64_t>(0, nowMs - run_.startMs());
  syringe_.volumeMl = syringe_.nextVolumeMl;
  Record(change, CaseEventKind::Syringe, syringe_.putInMs, syringe_.volumeMl);
  return change;
}

// From the record's lines, so that what is shown is what a replay of the record sums.
InfusionRecord BedsideSession::GivenRecord() const {
  InfusionRecord record(setup_.model, setup_.ratePerMinuteFactor, patient_);
  for (const CaseEvent& event : events_) {
    if (event.kind == CaseEventKind::Rate) record.SetRateAt(event.ms, event.value);
    if (event.kind == CaseEventKind::Bolus) {
      record.AddBolusAt(event.ms, event.value / patient_.weightKg);
    }
  }
  return record;
}

DoseGiven BedsideSession::GivenSince(std::int64_t nowMs) const {
  if (!running() && events_.empty()) return {};
  // After an abort the clock no longer counts, and the sum stops at the latest time among the
  // events.
  const std::int64_t untilMs = running() ? nowMs - run_.startMs() : EventsEndMs();
  return DoseSinceStart(GivenRecord(), std::max<std::int64_t>(0, untilMs));
}

std::optional<double> BedsideSession::SyringeEmptyAtMs() const {
  if (!running() || !syringe_.concentrationPerMl) return std::nullopt;
  return SyringeEmptyMs(GivenRecord(), syringe_.putInMs, syringe_.volumeMl,
                        *syringe_.concentrationPerMl);
}

std::int64_t BedsideSession::EventsEndMs() const {
  std::int64_t last = 0;
  // The last event need not be the latest. A rate confirmed at 12000 ms may act at 15000 ms
  // because its tick was already computed, and a mark made at 13000 ms then follows it in the
  // list.
  for (const CaseEvent& event : events_) last = std::max(last, event.ms);
  return last;
}

// Half the 0.1 ml/h the plan shows its rates to, in the rate unit.
PlanRequest BedsideSession::WithRateTolerance(PlanRequest request) const {
  // Overwrites what the request brought: without a concentration or a weight, no ml/h can be
  // turned into the rate unit and the rates must agree as they stand.
  request.rateTolerance = 0;
  if (!syringe_.concentrationPerMl || !(patient_.weightKg > 0)) return request;
  const double unitsPerHour = 60 / MinutesPerRateUnit(setup_.ratePerMinuteFactor);
  const double halfShownMlPerHour = 0.05 * (1 + 1e-6);
  // ml/h times the drug per ml, per kg, then from the hour to the rate unit. With 10 per ml and 50
  // kg, 0.05 x 10 / 50 = 0.01 per kg and hour, divided by 60 if the unit is per minute. The factor
  // 1 + 1e-6 above lets a rate exactly half a step off pass despite rounding.
  request.rateTolerance =
      halfShownMlPerHour * *syringe_.concentrationPerMl / patient_.weightKg / unitsPerHour;
  return request;
}

bool BedsideSession::MakePlan(const PlanRequest& request) {
  // Cleared first, so whenever this returns false there is no plan left from before.
  plan_.Clear();
  if (request.target <= 0 || planEnded_ || !hasPatient_) return false;
  return plan_.Make(run_, patient_, WithRateTolerance(request));
}

PlanFollow BedsideSession::FollowPlan(const PlanRequest& request) {
  if (!plan_.active()) return PlanFollow::None;
  // Asked before Check, since a plan whose hours are over has no say on later ticks. Renewed and
  // Left tell why the old plan ended, not that a new one could be made.
  if (run_.record().ticks() >= plan_.endTick()) {
    MakePlan(request);  // its hours are over: the next ones, from where the run is
    return PlanFollow::Renewed;
  }
  if (!plan_.Check(run_.record(), patient_.weightKg)) {
    MakePlan(request);
    return PlanFollow::Left;
  }
  return PlanFollow::Kept;
}

std::optional<std::size_t> BedsideSession::DuePlanStep() const {
  if (!plan_.active()) return std::nullopt;
  // Record ticks count from 0, so the number of ticks done is also the index of the next one.
  const auto next = static_cast<std::size_t>(running() ? run_.ticksDone() : 0);
  const std::optional<std::size_t> index = plan_.StepAt(next);
  if (!index) return std::nullopt;
  const BedsideStep& step = plan_.steps()[*index];
  // A bolus given but not yet reached by a tick is not in the run's record; without the test for a
  // pending dose it would be advised a second time.
  const bool bolusDue =
      run_.pendingBolusDose() == 0 && plan_.BolusOutstanding(run_.record(), *index);
  // A rate confirmed early for the step that follows is not undone.
  const double rate = run_.confirmedRate();
  const bool rateDue =
      !SameRate(rate, step.rate, plan_.request().rateTolerance) && !plan_.EarlyFor(next, rate);
  if (bolusDue || rateDue) return index;
  return std::nullopt;
}

std::optional<std::size_t> BedsideSession::NextPlanStep() const {
  if (!plan_.active()) return std::nullopt;
  const auto next = static_cast<std::size_t>(running() ? run_.ticksDone() : 0);
  const std::optional<std::size_t> now = plan_.StepAt(next);
  // When no step is in force yet, the one that follows is the first.
  const std::size_t following = now ? *now + 1 : 0;
  if (following >= plan_.steps().size()) return std::nullopt;
  return following;
}

// The record's events act where they did the first time: the run starts at the moment the
// wall clock says it did, each rate and bolus at its millisecond, and the ticks since are
// computed at once, as a catch-up after a suspended machine is.
SessionChange BedsideSession::Resume(const CaseRecord& record, std::int64_t nowMs,
                                     std::int64_t wallNowMs) {
  const CaseHeader& header = record.header;
  patient_ = header.patient;
  hasPatient_ = true;
  // Has to come before run_.Start, because the options are not taken during a run.
  if (run_.secondModel()) SetSecondModelOptions(header.eleveldPropofol);
  SetDataFileOpen(!header.dataFile.empty());
  std::int64_t lastMs = 0;
  for (const CaseEvent& event : record.events) lastMs = std::max(lastMs, event.ms);
  // The wall clock may have been set back, so the run began at least as long ago as its last
  // event. With nowMs 100000, 40000 ms by the wall clock and a last event at 45000 ms, the start
  // is 55000, and no event lies in the future.
  const std::int64_t startMs = nowMs - std::max(lastMs, wallNowMs - header.wallStartMs);

  run_.Start(startMs);
  run_.RateSettled();
  planEnded_ = false;
  plan_.Clear();
  wallStartMs_ = header.wallStartMs;
  // Kept as recorded, with corrections as events of their own, so that one can still be undone;
  // the run below gets the corrected list.
  events_ = record.events;
  if (header.syringeConcentration) syringe_.concentrationPerMl = header.syringeConcentration;
  GiveRecorded(EventsAsCorrected(record.events), startMs);
  SessionChange change;
  // Comes after the events are given, so that the ticks find their rates and boluses. Rows that
  // fell due since the record ended are added to it here.
  CatchUp(change, nowMs);
  return change;
}

// The rates and boluses of a record act at their milliseconds on a run just started; its rows
// are the record's already.
void BedsideSession::GiveRecorded(const std::vector<CaseEvent>& events, std::int64_t startMs) {
  bolusLine_ = {};
  rowsRecordedUntilMs_ = -1;
  for (const CaseEvent& event : events) {
    const std::int64_t at = startMs + event.ms;
    if (event.kind == CaseEventKind::Syringe) {
      syringe_.volumeMl = event.value;
      syringe_.putInMs = event.ms;
    }
    // Goes to the run directly and not through the session's own ConfirmRate, which would record
    // the event a second time.
    if (event.kind == CaseEventKind::Rate) run_.ConfirmRate(at, event.value);
    if (event.kind == CaseEventKind::Bolus) {
      run_.GiveBolus(at, event.value);
      TellBolus(event.ms, event.value, false);
    }
    if (event.kind == CaseEventKind::Row) rowsRecordedUntilMs_ = event.ms;
  }
}

std::int64_t BedsideSession::SinceStart(std::int64_t nowMs) const {
  return std::max<std::int64_t>(0, nowMs - run_.startMs());
}

SessionChange BedsideSession::Mark(std::int64_t nowMs, const std::string& text) {
  SessionChange change;
  if (!running()) return change;
  // Made here and not by Record, which takes no text.
  CaseEvent mark{.ms = SinceStart(nowMs), .kind = CaseEventKind::Mark, .value = 0, .unit = {}};
  mark.text = text;
  change.recordLines.push_back(EventLine(mark));
  events_.push_back(std::move(mark));
  return change;
}

std::optional<std::string> BedsideSession::CheckCorrection(
    std::int64_t nowMs, const EntryCorrection& correction) const {
  if (!running()) return "Corrections are made during a run.";
  const std::vector<CorrectedEvent> listed = correctedEvents();
  const auto at = std::find_if(listed.begin(), listed.end(), [&](const CorrectedEvent& e) {
    // `source` is an index into events_, the same number by which a correction names its entry.
    return correction.entry && e.source == *correction.entry;
  });
  if (correction.entry && (at == listed.end() || !IsEntry(at->event.kind))) {
    return "Only a rate or a bolus can be corrected.";
  }
  const CaseEventKind kind = correction.entry ? at->event.kind : correction.kind;
  if (!IsEntry(kind)) return "Only a rate or a bolus can be added.";
  // An entry's reach runs back from when it was written; one added, from now.
  const std::int64_t latest = correction.entry ? events_[*correction.entry].ms : SinceStart(nowMs);
  if (correction.atMs < 0) return "No entry can act before Start.";
  // The bounds come from the event as first written, so repeated corrections do not add up. An
  // entry written at 90 minutes and moved to 50 can still go back to 30, but not beyond.
  if (correction.atMs > latest) return "An entry can only be moved back in time.";
  if (correction.atMs < latest - kCorrectionReachMs) {
    return "An entry can be moved back by 60 minutes at most.";
  }
  // Rows are skipped because they record output and not something given, so an entry may move back
  // past them. The first other event before it in the corrected order is the bound.
  if (correction.entry && at != listed.begin()) {
    auto before = std::prev(at);
    while (before != listed.begin() && before->event.kind == CaseEventKind::Row) --before;
    if (before->event.kind != CaseEventKind::Row && correction.atMs < before->event.ms) {
      return "An entry cannot be moved before the event before it.";
    }
  }
  return ValueRefusal(kind, correction.value);
}

// The limits a rate or bolus given now meets; the model's own check waits for the replay.
std::optional<std::string> BedsideSession::ValueRefusal(CaseEventKind kind, double value) const {
  // Infinity and NaN are refused first. A rate of 0 is valid, as a stopped pump; a bolus of 0 is
  // none.
  if (!std::isfinite(value) || value < 0 || (kind == CaseEventKind::Bolus && value == 0)) {
    return kind == CaseEventKind::Rate ? "The rate must be a number, 0 or more."
                                       : "The bolus must be a number above 0.";
  }
  const EntryCheck check = kind == CaseEventKind::Rate ? CheckRate(value) : CheckBolus(value);
  // Just the hard limit refuses; a value above the soft limit passes.
  if (check == EntryCheck::AboveHard) return "The value is above the drug's hard limit.";
  return std::nullopt;
}

SessionChange BedsideSession::Correct(std::int64_t nowMs, const EntryCorrection& correction) {
  SessionChange change;
  // A refused correction returns an empty change and records nothing; the reason comes from
  // CheckCorrection.
  if (CheckCorrection(nowMs, correction)) return change;
  CaseEvent event{.ms = SinceStart(nowMs),
                  .kind = CaseEventKind::Correction,
                  .value = correction.value,
                  .unit = {}};
  event.corrects = correction.kind;
  for (const CorrectedEvent& e : correctedEvents()) {
    // The entry's own kind wins over the one in the request, which counts when an entry is added.
    if (correction.entry && e.source == *correction.entry) event.corrects = e.event.kind;
  }
  event.unit =
      event.corrects == CaseEventKind::Rate ? setup_.record.rateUnit : setup_.record.doseUnit;
  // 0 stands for an entry added, which has no earlier line to point to.
  event.line = correction.entry ? LineOfEvent(*correction.entry) : 0;
  event.atMs = correction.atMs;
  change.recordLines.push_back(EventLine(event));
  events_.push_back(std::move(event));
  // Needs the correction in events_ already, since the replay reads it from there.
  ReplayFromStart(change);
  return change;
}

bool BedsideSession::canUndoCorrection() const {
  std::ptrdiff_t inForce = 0;
  for (const CaseEvent& e : events_) {
    // An undo takes back one correction: after two corrections and one undo, one is in force and
    // can still be undone.
    if (e.kind == CaseEventKind::Correction) ++inForce;
    if (e.kind == CaseEventKind::Undo) --inForce;
  }
  return running() && inForce > 0;
}

SessionChange BedsideSession::UndoCorrection(std::int64_t nowMs) {
  SessionChange change;
  if (!canUndoCorrection()) return change;
  const CaseEvent undo{
      .ms = SinceStart(nowMs), .kind = CaseEventKind::Undo, .value = 0, .unit = {}};
  change.recordLines.push_back(EventLine(undo));
  events_.push_back(undo);
  ReplayFromStart(change);
  return change;
}

// The run from Start again, on the same grid, to the tick it had reached: what a replay of the
// corrected record computes.
void BedsideSession::ReplayFromStart(SessionChange& change) {
  // Both are read before the run is stopped and started anew, which begins the count of ticks
  // again.
  const std::int64_t startMs = run_.startMs();
  const std::int64_t ticks = run_.ticksDone();
  run_.Stop();
  run_.Start(startMs);
  ticksSinceRow_ = 0;
  bolusSinceRow_ = 0;
  GiveRecorded(EventsAsCorrected(events_), startMs);
  // CatchUp computes at least one tick, so a run that had none must not call it. The time given is
  // the end of the last tick done: 12 ticks make 60000 ms after Start.
  if (ticks > 0) CatchUp(change, startMs + ticks * kBedsideTickMs);
  // The change now holds the ticks from the first on, not just new ones, and this flag tells the
  // caller so.
  change.replayed = true;
}
}  // namespace velmora
