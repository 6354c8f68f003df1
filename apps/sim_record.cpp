// velmora-sim --save-record: the case record of a command-line run, in the programs' format, so
// that --replay of it runs the same ticks again. A command-line run has no clock: the record
// keeps no time zone, date or wall-clock Start, and ends with the run's --duration.
#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "apps/sim.h"
#include "bedside/case_record.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif

namespace velmora::sim {

namespace {

CaseHeader HeaderOf(const SimOptions& options) {
  const DrugKinetics& kinetics = KineticsOf(options.drug);
  CaseHeader h;
  h.program = "velmora-sim";
  h.programVersion = VELMORA_VERSION;
  h.drug = kinetics.name;
  h.model = DescribeModel(options.allModels ? kinetics.defaultModel : options.model.model).key;
  h.eleveldPropofol = options.model.eleveldPropofol;
  h.allModels = options.allModels;
  h.rateUnit = kinetics.rateUnit;
  h.doseUnit = kinetics.doseUnit;
  h.syringeConcentration = options.syringeConcentration;
  h.patient = options.patient;
  return h;
}

// In time order; of one millisecond, rates and boluses in the order given, which is how the run
// itself takes them. Boluses stay per kg, as given: made mg and per kg again they would not
// always come back to the same bits.
std::vector<CaseEvent> EventsOf(const SimOptions& options) {
  const DrugKinetics& kinetics = KineticsOf(options.drug);
  std::vector<CaseEvent> events = {{0, CaseEventKind::Start, 0, ""}};
  for (const RateChange& change : options.rates) {
    events.push_back(
        {MsOf(change.atSeconds), CaseEventKind::Rate, change.rate, std::string(kinetics.rateUnit)});
  }
  for (const Bolus& bolus : options.boluses) {
    events.push_back({MsOf(bolus.atSeconds), CaseEventKind::Bolus, bolus.dosePerKg,
                      std::string(kinetics.doseUnit) + "/kg"});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const CaseEvent& a, const CaseEvent& b) { return a.ms < b.ms; });
  events.push_back({options.durationSeconds * 1000, CaseEventKind::End, 0, ""});
  return events;
}

}  // namespace

int SaveCaseRecord(const SimOptions& options, std::ostream& err) {
  std::ofstream file(options.saveRecordFile, std::ios::binary | std::ios::trunc);
  file << HeaderLine(HeaderOf(options)) << "\r\n";
  for (const CaseEvent& event : EventsOf(options)) file << EventLine(event) << "\r\n";
  file.close();
  if (!file) {
    err << "velmora-sim: " << options.saveRecordFile << ": the record could not be written\n";
    return 1;
  }
  return 0;
}

}  // namespace velmora::sim
