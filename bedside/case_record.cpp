#include "bedside/case_record.h"

#include <array>
#include <istream>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace velmora {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kRecordKind = "velmora-case";

constexpr std::array<std::pair<CaseEventKind, const char*>, 7> kEventNames = {{
    {CaseEventKind::Start, "start"},
    {CaseEventKind::Rate, "rate"},
    {CaseEventKind::Bolus, "bolus"},
    {CaseEventKind::Row, "row"},
    {CaseEventKind::Abort, "abort"},
    {CaseEventKind::Syringe, "syringe"},
    {CaseEventKind::End, "end"},
}};

bool HasValue(CaseEventKind kind) {
  return kind == CaseEventKind::Rate || kind == CaseEventKind::Bolus ||
         kind == CaseEventKind::Syringe;
}

bool MayBeTyped(CaseEventKind kind) {
  return kind == CaseEventKind::Rate || kind == CaseEventKind::Bolus;
}

// A line that reads as JSON but says something else than a record may.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Whether `v` holds a T: a number read as an integer only when it is one, and within range.
template <typename T>
bool Holds(const Json& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v.is_boolean();
  } else if constexpr (std::is_integral_v<T>) {
    if (v.is_number_unsigned()) {
      return v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<T>::max());
    }
    if (!v.is_number_integer()) return false;
    const auto value = v.get<std::int64_t>();
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
  } else if constexpr (std::is_floating_point_v<T>) {
    return v.is_number();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v.is_string();
  } else {
    return true;  // the library checks the rest itself
  }
}

// The field `key` of an object line, refused by its name when missing or of another type.
template <typename T>
T Field(const Json& j, const char* key) {
  if (!j.contains(key)) throw Refused(std::string("\"") + key + "\" is missing");
  try {
    if (Holds<T>(j.at(key))) return j.at(key).get<T>();
  } catch (const Json::exception&) {
  }
  throw Refused(std::string("\"") + key + "\" is of the wrong type");
}

Json PatientJson(const PatientRecord& p) {
  return {{"sex", p.isMale ? "male" : "female"},
          {"age_y", p.ageYears},
          {"height_m", p.heightMetres},
          {"weight_kg", p.weightKg}};
}

PatientRecord PatientOf(const Json& j) {
  const std::string sex = Field<std::string>(j, "sex");
  if (sex != "male" && sex != "female") throw Refused("the sex must be male or female");
  return {.ageYears = Field<double>(j, "age_y"),
          .heightMetres = Field<double>(j, "height_m"),
          .weightKg = Field<double>(j, "weight_kg"),
          .isMale = sex == "male"};
}

// The syringe's concentration, in the record's dose unit per ml.
double SyringeOf(const Json& j, const std::string& doseUnit) {
  const double concentration = Field<double>(j, "concentration");
  if (Field<std::string>(j, "unit") != doseUnit + "/ml") {
    throw Refused("the syringe's unit must be " + doseUnit + "/ml");
  }
  return concentration;
}

CaseHeader HeaderOf(const Json& j) {
  if (!j.is_object() || !j.contains("record") || j.at("record") != kRecordKind) {
    throw Refused("the first line is not a case record's header");
  }
  const int version = Field<int>(j, "version");
  if (version > kCaseRecordVersion) {
    throw Refused("the record is of version " + std::to_string(version) +
                  ", newer than this program reads (" + std::to_string(kCaseRecordVersion) + ")");
  }
  if (version < 1) throw Refused("the version must be 1 or more");
  CaseHeader h;
  h.program = Field<std::string>(j, "program");
  h.programVersion = Field<std::string>(j, "program_version");
  h.drug = Field<std::string>(j, "drug");
  const Json& model = j.at("model");
  h.model = Field<std::string>(model, "name");
  h.eleveldPropofol.opioids = Field<bool>(model, "opioids");
  h.eleveldPropofol.venous = Field<bool>(model, "venous");
  if (model.contains("all")) h.allModels = Field<bool>(model, "all");
  h.rateUnit = Field<std::string>(j, "rate_unit");
  h.doseUnit = Field<std::string>(j, "dose_unit");
  if (j.contains("syringe")) h.syringeConcentration = SyringeOf(j.at("syringe"), h.doseUnit);
  h.patient = PatientOf(j.at("patient"));
  h.timeZone = Field<std::string>(j, "time_zone");
  h.date = Field<std::string>(j, "date");
  h.wallStartMs = Field<std::int64_t>(j, "wall_start_ms");
  h.monotonicStartMs = Field<std::int64_t>(j, "monotonic_start_ms");
  if (j.contains("data_file")) {
    const Json& data = j.at("data_file");
    h.dataFile = Field<std::string>(data, "path");
    h.dataHeader = Field<std::vector<std::string>>(data, "header");
    h.timeFormat = Field<std::string>(data, "time_format");
    h.timeLocale = Field<std::string>(data, "time_locale");
  }
  return h;
}

CaseEvent EventOf(const Json& j) {
  if (!j.is_object()) throw Refused("an event must be an object");
  CaseEvent event;
  event.ms = Field<std::int64_t>(j, "ms");
  if (event.ms < 0) throw Refused("an event's time must not be before Start");
  const std::string name = Field<std::string>(j, "event");
  bool known = false;
  for (const auto& [kind, text] : kEventNames) {
    if (name == text) {
      event.kind = kind;
      known = true;
    }
  }
  if (!known) throw Refused("no event is called \"" + name + "\"");
  if (HasValue(event.kind)) {
    event.value = Field<double>(j, "value");
    event.unit = Field<std::string>(j, "unit");
  }
  if (MayBeTyped(event.kind) && j.contains("typed_unit")) {
    event.typedValue = Field<double>(j, "typed");
    event.typedUnit = Field<std::string>(j, "typed_unit");
  }
  return event;
}

// Reads one line's JSON; any fault is a Refused with the reason.
template <typename Read>
auto ReadLine(const std::string& text, Read read) {
  try {
    return read(Json::parse(text));
  } catch (const Json::exception& e) {
    throw Refused(e.what());
  }
}

}  // namespace

const char* EventName(CaseEventKind kind) {
  for (const auto& [k, text] : kEventNames) {
    if (k == kind) return text;
  }
  return "";
}

std::string HeaderLine(const CaseHeader& h) {
  Json j = {{"record", kRecordKind},
            {"version", kCaseRecordVersion},
            {"program", h.program},
            {"program_version", h.programVersion},
            {"drug", h.drug},
            {"model",
             {{"name", h.model},
              {"opioids", h.eleveldPropofol.opioids},
              {"venous", h.eleveldPropofol.venous},
              {"all", h.allModels}}},
            {"rate_unit", h.rateUnit},
            {"dose_unit", h.doseUnit},
            {"patient", PatientJson(h.patient)},
            {"time_zone", h.timeZone},
            {"date", h.date},
            {"wall_start_ms", h.wallStartMs},
            {"monotonic_start_ms", h.monotonicStartMs}};
  if (h.syringeConcentration) {
    j["syringe"] = {{"concentration", *h.syringeConcentration}, {"unit", h.doseUnit + "/ml"}};
  }
  if (!h.dataFile.empty()) {
    j["data_file"] = {{"path", h.dataFile},
                      {"header", h.dataHeader},
                      {"time_format", h.timeFormat},
                      {"time_locale", h.timeLocale}};
  }
  // A text that is not UTF-8 gets replacement characters: a record line is never refused.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string EventLine(const CaseEvent& event) {
  Json j = {{"ms", event.ms}, {"event", EventName(event.kind)}};
  if (HasValue(event.kind)) {
    j["value"] = event.value;
    j["unit"] = event.unit;
  }
  if (MayBeTyped(event.kind) && !event.typedUnit.empty()) {
    j["typed"] = event.typedValue;
    j["typed_unit"] = event.typedUnit;
  }
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

CaseRecordReading ReadCaseRecord(std::istream& in) {
  CaseRecordReading reading;
  CaseRecord record;
  std::string line;
  std::size_t number = 0;
  bool headerRead = false;
  try {
    while (std::getline(in, line)) {
      ++number;
      if (in.eof()) break;  // no line end: cut short as it was written
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (number == 1) {
        record.header = ReadLine(line, HeaderOf);
        headerRead = true;
      } else {
        record.events.push_back(ReadLine(line, EventOf));
      }
    }
  } catch (const Refused& refused) {
    reading.errorLine = number;
    reading.error = refused.what();
    return reading;
  }
  if (!headerRead) {
    reading.errorLine = 1;
    reading.error = "the record has no header";
    return reading;
  }
  reading.record = std::move(record);
  return reading;
}

}  // namespace velmora
