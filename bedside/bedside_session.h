// The session at the bedside: the one owner of a case. It holds the confirmed patient, the run
// and its rates and boluses, the plan, the bolus the window's line tells of, the data-file rows
// due and the case record's lines, all on one rule of time (milliseconds from Start). A window
// forwards what the user does as commands; each command returns what changed, for the window to
// show, to write to its files and to hand to the trend. Standard library and engine only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bedside/bedside_plan.h"
#include "bedside/bedside_run.h"
#include "bedside/case_record.h"
#include "engine/drug_kinetics.h"
#include "engine/engine.h"
#include "engine/limits.h"
#include "engine/totals.h"

namespace velmora {

// What does not change in a program's life: its drug and model, and what its record says of it.
struct SessionSetup {
  Drug drug = Drug::Propofol;
  ModelChoice model;
  double ratePerMinuteFactor = 1;
  std::optional<ModelChoice> second;  // the row beside the model's variants (Eleveld)
  // program, version, drug, model and units; the rest is the session's or Start's
  CaseHeader record;
};

// What only the window knows at Start: the wall clock, the place and the data file's own text.
struct RecordStart {
  std::int64_t wallStartMs = 0;  // ms since 1970 UTC
  std::string timeZone;
  std::string date;
  std::string dataFile;  // empty without one
  std::vector<std::string> dataHeader;
  std::string timeFormat, timeLocale;
};

// A row of the data file: the tick it records and the drug given since the row before it.
struct SessionRow {
  BedsideTick tick;
  double bolusSinceRow = 0;
};

// The bolus the window's line tells of: what was last given and when it acts.
struct BolusLine {
  std::int64_t tick = 0;  // the tick it acts in (1 for the first)
  double dose = 0;        // 0: none to tell of
  bool atStart = false;   // given before Start: it acts at Start
  std::int64_t atMs = 0;  // from Start
};

// What a command changed. Empty lists when nothing of that kind.
struct SessionChange {
  std::vector<BedsideTick> ticks;        // computed, oldest first
  std::vector<SessionRow> rows;          // due in the data file, oldest first
  std::vector<std::string> recordLines;  // for the case record, in order, without line ends
  int failedTicks = 0;
  bool lastTickFailed = false;  // the figures shown are no longer current
  // A fault of the program, not of the rate: the integrator refused work it should take.
  std::optional<std::string> fault;
  bool reminderDue = false;   // the typed rate waits, and a tick has passed
  std::int64_t actsAtMs = 0;  // of a rate or bolus, from Start
  // The run was computed again from Start on its corrected record: `ticks` and `rows` hold
  // every one from Start, in place of those shown and written before.
  bool replayed = false;
};

// A rate or bolus of the record moved, changed in value, or added where one was missed.
struct EntryCorrection {
  std::optional<std::size_t> entry;          // its index in events(); none to add one
  CaseEventKind kind = CaseEventKind::Rate;  // of one added: Rate or Bolus
  std::int64_t atMs = 0;                     // from Start
  double value = 0;                          // in the record's unit
};

// How far back an entry may be moved, or one added.
inline constexpr std::int64_t kCorrectionReachMs = 60 * 60 * 1000;

// A rate or bolus typed in another unit than the drug's ("ml/h", "ml"): the number and its unit,
// which the record keeps beside the value the model was given.
struct TypedAs {
  double value = 0;
  std::string unit;
};

// The syringe: its concentration, set once a run and kept in the record's header, and the one
// put in last, at Start or since.
struct SyringeState {
  std::optional<double> concentrationPerMl;  // mg/ml or mcg/ml; none until set
  double volumeMl = 50;                      // of the one in, as put in
  std::int64_t putInMs = 0;                  // from Start
  double nextVolumeMl = 50;                  // of the next one put in
};

// How a rate or bolus the user gives stands against the drug's limits and the model.
enum class EntryCheck { Ok, AboveSoft, AboveHard, NotComputable };

// What following the plan after a tick found.
enum class PlanFollow { None, Kept, Renewed, Left };

class BedsideSession {
 public:
  explicit BedsideSession(SessionSetup setup);
  // Its run reports each tick to it: a session stays where it was made.
  BedsideSession(const BedsideSession&) = delete;
  BedsideSession& operator=(const BedsideSession&) = delete;

  const SessionSetup& setup() const { return setup_; }

  // ---- The patient ----
  // Refused, and nothing changes, when a number or a row of the panel cannot describe them.
  std::optional<PatientRefusal> ConfirmPatient(const PatientRecord& patient);
  bool hasPatient() const { return hasPatient_; }
  const PatientRecord& patient() const { return patient_; }
  // Eleveld propofol's opioids, between runs.
  void SetSecondModelOptions(const EleveldPropofolOptions& options);
  const std::optional<ModelChoice>& secondModel() const { return run_.secondModel(); }
  // Rows are written only while a data file is open; it opens with the patient.
  void SetDataFileOpen(bool open);
  bool dataFileOpen() const { return dataFileOpen_; }

  // ---- The run ----
  SessionChange Start(std::int64_t nowMs, const RecordStart& context);
  SessionChange Abort(std::int64_t nowMs);
  // Every tick due by the clock, and at least the next one.
  SessionChange Tick(std::int64_t nowMs);
  bool running() const { return run_.running(); }
  std::int64_t startMs() const { return run_.startMs(); }
  std::int64_t wallStartMs() const { return wallStartMs_; }

  // ---- What the user gives ----
  EntryCheck CheckRate(double rate) const;
  EntryCheck CheckBolus(double dose) const;  // mg or mcg
  // `typed`: the entry as typed, when not in the drug's unit; the record keeps it.
  SessionChange ConfirmRate(std::int64_t nowMs, double rate,
                            const std::optional<TypedAs>& typed = std::nullopt);
  SessionChange GiveBolus(std::int64_t nowMs, double dose,
                          const std::optional<TypedAs>& typed = std::nullopt);
  const BolusLine& bolusLine() const { return bolusLine_; }
  // The typed rate that waits for confirmation.
  void RateTyped() { run_.RateTyped(); }
  void RateRefused() { run_.RateRefused(); }
  void RateSettled() { run_.RateSettled(); }
  bool rateWaits() const { return run_.rateChangeState() != 0; }
  bool reminderDue() const { return run_.rateChangeState() >= 2; }

  // ---- The syringe and what has been given (from the record's entries) ----
  // Refused (false) during a run, and for a value not above 0: one concentration a run.
  bool SetSyringeConcentration(double perMl);
  // The volume of the next syringe put in (at Start, or by NewSyringe); false when not above 0.
  // The one in keeps its own.
  bool SetSyringeVolume(double ml);
  // During a run, a full syringe of the volume set, put in now; its `syringe` line. Before
  // Start nothing: the syringe in at Start is the one recorded.
  SessionChange NewSyringe(std::int64_t nowMs);
  const SyringeState& syringe() const { return syringe_; }
  // The drug given from Start up to `nowMs` (the monotonic clock); 0 before Start.
  DoseGiven GivenSince(std::int64_t nowMs) const;
  // When the syringe in runs empty at the rates recorded, the last going on, in ms from Start;
  // none before Start, without a concentration or at a rate of 0.
  std::optional<double> SyringeEmptyAtMs() const;
  // What the run was given, as its record holds it: rates and boluses at their milliseconds.
  InfusionRecord GivenRecord() const;

  // ---- The plan ----
  // False, and no plan, without a patient, after Abort, or when the model gives none.
  bool MakePlan(const PlanRequest& request);
  void ClearPlan() { plan_.Clear(); }
  const BedsidePlan& plan() const { return plan_; }
  // From Abort until the next patient or Start: no plan asks for a dose nobody is to give.
  bool planEnded() const { return planEnded_; }
  // After the ticks of a change: a plan whose hours are over is renewed, one the record left is
  // made again from where the run is.
  PlanFollow FollowPlan(const PlanRequest& request);
  // The step the next tick takes, while its bolus is not given or its rate not confirmed.
  std::optional<std::size_t> DuePlanStep() const;
  // The step after the one in force at the next tick.
  std::optional<std::size_t> NextPlanStep() const;

  // ---- Marks and late corrections (during a run) ----
  // "Induction", or the user's own text; nothing outside a run.
  SessionChange Mark(std::int64_t nowMs, const std::string& text);
  // Why the correction is refused, or none. An entry moves back by kCorrectionReachMs at most,
  // never before Start nor before the event listed before it; one is added within the same
  // reach of now.
  std::optional<std::string> CheckCorrection(std::int64_t nowMs,
                                             const EntryCorrection& correction) const;
  // Records the correction and computes the run again from Start on the corrected record; a
  // refused one changes nothing.
  SessionChange Correct(std::int64_t nowMs, const EntryCorrection& correction);
  // Takes the last correction still in force back, and computes the run again.
  SessionChange UndoCorrection(std::int64_t nowMs);
  bool canUndoCorrection() const;
  // The events as they act now, corrections applied.
  std::vector<CorrectedEvent> correctedEvents() const { return CorrectedEvents(events_); }

  // ---- Picking up a run its program left ----
  // Replays `record` to `nowMs` (the monotonic clock; `wallNowMs` tells how long it has run)
  // and goes on from there. The change holds every row from Start, for a data file to be
  // written again; the record lines only what the record lacks.
  SessionChange Resume(const CaseRecord& record, std::int64_t nowMs, std::int64_t wallNowMs);

  // ---- What it leaves ----
  const BedsideRun& run() const { return run_; }
  BedsideRun& run() { return run_; }  // tests set states the model cannot leave
  // Every event of the record, as written.
  const std::vector<CaseEvent>& events() const { return events_; }

 private:
  std::vector<ModelChoice> Models() const;
  void Record(SessionChange& change, CaseEventKind kind, std::int64_t ms, double value = 0,
              const std::optional<TypedAs>& typed = std::nullopt);
  PlanRequest WithRateTolerance(PlanRequest request) const;
  std::int64_t EventsEndMs() const;
  void CollectTick(const BedsideTick& tick);
  void CatchUp(SessionChange& change, std::int64_t nowMs);
  void BolusLineTicked();
  void TellBolus(std::int64_t atMs, double dose, bool atStart);
  void GiveRecorded(const std::vector<CaseEvent>& events, std::int64_t startMs);
  void ReplayFromStart(SessionChange& change);
  std::int64_t SinceStart(std::int64_t nowMs) const;
  std::optional<std::string> ValueRefusal(CaseEventKind kind, double value) const;

  SessionSetup setup_;
  BedsideRun run_;
  PatientRecord patient_{};
  bool hasPatient_ = false;
  bool dataFileOpen_ = false;
  bool planEnded_ = false;
  BedsidePlan plan_;
  BolusLine bolusLine_;
  std::int64_t wallStartMs_ = 0;
  std::vector<CaseEvent> events_;
  SyringeState syringe_;
  // Typed before Start, recorded with it: the rate confirmed, and a single bolus.
  std::optional<TypedAs> startRateTyped_;
  std::optional<TypedAs> startBolusTyped_;
  int bolusesBeforeStart_ = 0;
  // Rows: the ticks since the last row, and the drug given in them.
  int ticksSinceRow_ = 0;
  double bolusSinceRow_ = 0;
  std::int64_t rowsRecordedUntilMs_ = -1;  // a resumed record's last row
  SessionChange* collecting_ = nullptr;    // the change a tick in progress adds to
};

}  // namespace velmora
