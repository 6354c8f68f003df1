/*
 * Checks the text form of a case record: what HeaderLine and EventLine write, ReadCaseRecord must
 * give back unchanged or refuse with a line number and a message. The sample builders make headers
 * and events, the tests join them into text one line each with the header first, and Read passes
 * that text to the reader as a stream. Reader and writer are mostly tested against each other, so
 * a few literal JSON strings pin the spelling on disk. The later tests put marks, corrections and
 * undos through the same path and then ask CorrectedEvents which entries act.
 */
#include "bedside/case_record.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

// The values are chosen to break a careless writer. 1.72 and 70.1 have no exact binary form, and
// opioids and venous differ so that swapping them shows.
CaseHeader SampleHeader() {
  CaseHeader h;
  h.program = "propvelmora";
  h.programVersion = "1.2.3";
  h.drug = "propofol";
  h.model = "eleveld";
  h.eleveldPropofol = {.opioids = false, .venous = true};
  h.rateUnit = "mg/kg/h";
  h.doseUnit = "mg";
  h.patient = {.ageYears = 43.5, .heightMetres = 1.72, .weightKg = 70.1, .isMale = true};
  h.timeZone = "Europe/Berlin";
  h.date = "2027-01-02";
  h.wallStartMs = 1798897200123;
  h.monotonicStartMs = 987654321;
  // The two escaped bytes are one UTF-8 letter, so the path has to survive JSON as text beyond
  // ASCII.
  h.dataFile = "/tmp/ca\xc3\xa9se.csv";
  // Empty entries, at the front and in the middle, must keep their place. The commas belong to the
  // entries and must not split them.
  h.dataHeader = {"", "Gender,Male", "Age(y),43.5", "", "Time,Infusion rate"};
  h.timeFormat = "%I:%M:%S %p";
  h.timeLocale = "en_US.UTF-8";
  return h;
}

// 0.1 + 0.2 is 0.30000000000000004 as a double, so a writer that rounds to 15 or 16 digits fails
// the exact comparison. The Abort has to stay last with no value, because
// LastLineCutShortIsLeftOut cuts into that line.
std::vector<CaseEvent> SampleEvents() {
  return {{0, CaseEventKind::Start, 0, ""},
          {0, CaseEventKind::Rate, 6, "mg/kg/h"},
          {62517, CaseEventKind::Rate, 0.1 + 0.2, "mg/kg/h"},
          {71003, CaseEventKind::Bolus, 140, "mg"},
          {90000, CaseEventKind::Row, 0, ""},
          {93001, CaseEventKind::Abort, 0, ""}};
}

// Takes the header by value, so the caller's sample stays as it was. allModels is set to false
// because a record that lacks the field reads as true; a lost field would otherwise go unnoticed.
CaseHeader WithSyringe(CaseHeader h) {
  h.allModels = false;
  h.syringeConcentration = 20;
  return h;
}

// What later records add: rates and boluses as typed, syringes, the end of a velmora-sim run.
std::vector<CaseEvent> LaterEvents() {
  // The typed figures agree with the syringe of 20 mg/ml: 7 ml is 140 mg, and 21 ml/h is 420 mg/h,
  // about 6 mg/kg/h at 70.1 kg. The tests only expect both numbers back as written. The syringe
  // and End events leave the typed fields at their defaults, which must come back too.
  return {{0, CaseEventKind::Start, 0, ""},
          {0, CaseEventKind::Syringe, 50, "ml"},
          {0, CaseEventKind::Rate, 6, "mg/kg/h", 21, "ml/h"},
          {71003, CaseEventKind::Bolus, 140, "mg", 7, "ml"},
          {1200000, CaseEventKind::Syringe, 20, "ml"},
          {1800000, CaseEventKind::End, 0, ""}};
}

// The last line gets its line end as well. Without it the reader would take that line as cut short
// and leave it out.
std::string SampleRecord(const char* lineEnd) {
  std::string text = HeaderLine(SampleHeader()) + lineEnd;
  for (const CaseEvent& e : SampleEvents()) text += EventLine(e) + lineEnd;
  return text;
}

CaseRecordReading Read(const std::string& text) {
  std::istringstream in(text);
  return ReadCaseRecord(in);
}

// Doubles are compared exactly, not within a tolerance. A field added to CaseHeader needs its own
// line here or its loss passes unseen; allModels and syringeConcentration are checked in
// LaterFieldsRoundTrip.
void ExpectSameHeader(const CaseHeader& a, const CaseHeader& b) {
  EXPECT_EQ(a.program, b.program);
  EXPECT_EQ(a.programVersion, b.programVersion);
  EXPECT_EQ(a.drug, b.drug);
  EXPECT_EQ(a.model, b.model);
  EXPECT_EQ(a.eleveldPropofol.opioids, b.eleveldPropofol.opioids);
  EXPECT_EQ(a.eleveldPropofol.venous, b.eleveldPropofol.venous);
  EXPECT_EQ(a.rateUnit, b.rateUnit);
  EXPECT_EQ(a.doseUnit, b.doseUnit);
  EXPECT_EQ(a.patient.ageYears, b.patient.ageYears);
  EXPECT_EQ(a.patient.heightMetres, b.patient.heightMetres);
  EXPECT_EQ(a.patient.weightKg, b.patient.weightKg);
  EXPECT_EQ(a.patient.isMale, b.patient.isMale);
  EXPECT_EQ(a.timeZone, b.timeZone);
  EXPECT_EQ(a.date, b.date);
  EXPECT_EQ(a.wallStartMs, b.wallStartMs);
  EXPECT_EQ(a.monotonicStartMs, b.monotonicStartMs);
  EXPECT_EQ(a.dataFile, b.dataFile);
  EXPECT_EQ(a.dataHeader, b.dataHeader);
  EXPECT_EQ(a.timeFormat, b.timeFormat);
  EXPECT_EQ(a.timeLocale, b.timeLocale);
}

// Every field and every value comes back as written, to the bit, with either line end.
TEST(CaseRecordTest, RoundTrip) {
  for (const char* lineEnd : {"\n", "\r\n"}) {
    SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
    const CaseRecordReading reading = Read(SampleRecord(lineEnd));
    // Has to be an ASSERT: the lines below dereference the record, which is undefined when the
    // reading was refused.
    ASSERT_TRUE(reading.record) << reading.errorLine << ": " << reading.error;
    ExpectSameHeader(reading.record->header, SampleHeader());
    const std::vector<CaseEvent> want = SampleEvents();
    ASSERT_EQ(reading.record->events.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(reading.record->events[i].ms, want[i].ms) << i;
      EXPECT_EQ(reading.record->events[i].kind, want[i].kind) << i;
      EXPECT_EQ(reading.record->events[i].value, want[i].value) << i;
      EXPECT_EQ(reading.record->events[i].unit, want[i].unit) << i;
    }
  }
}

// Only the path is cleared, while dataHeader and timeFormat are still set in the header. That they
// come back empty shows that the path alone decides whether they are written.
TEST(CaseRecordTest, NoDataFileLeavesItsFieldsOut) {
  CaseHeader h = SampleHeader();
  h.dataFile.clear();
  const std::string line = HeaderLine(h);
  EXPECT_EQ(line.find("data_file"), std::string::npos);
  const CaseRecordReading reading = Read(line + "\n");
  ASSERT_TRUE(reading.record) << reading.error;
  EXPECT_TRUE(reading.record->header.dataHeader.empty());
  EXPECT_TRUE(reading.record->header.timeFormat.empty());
}

// A kill while a line is written leaves it without its line end: what came before replays.
TEST(CaseRecordTest, LastLineCutShortIsLeftOut) {
  const std::string whole = SampleRecord("\r\n");
  // Cutting 1 character removes just the LF, so the JSON is complete and still the line does not
  // count. Cutting 12 leaves {"ms":93001,"event, which is no JSON at all. Either way five of the
  // six events remain and no error is reported.
  for (std::size_t cut : {std::size_t{1}, std::size_t{12}}) {
    const CaseRecordReading reading = Read(whole.substr(0, whole.size() - cut));
    ASSERT_TRUE(reading.record) << reading.errorLine << ": " << reading.error;
    EXPECT_EQ(reading.record->events.size(), SampleEvents().size() - 1);
  }
}

// Pins the order of the keys and that an Abort carries neither value nor unit.
TEST(CaseRecordTest, EventLineIsOneJsonObject) {
  EXPECT_EQ(EventLine({62517, CaseEventKind::Rate, 2.5, "ml/h"}),
            R"({"ms":62517,"event":"rate","value":2.5,"unit":"ml/h"})");
  EXPECT_EQ(EventLine({93001, CaseEventKind::Abort, 0, ""}), R"({"ms":93001,"event":"abort"})");
}

TEST(CaseRecordTest, LaterFieldsRoundTrip) {
  std::string text = HeaderLine(WithSyringe(SampleHeader())) + "\r\n";
  for (const CaseEvent& e : LaterEvents()) text += EventLine(e) + "\r\n";
  const CaseRecordReading reading = Read(text);
  ASSERT_TRUE(reading.record) << reading.errorLine << ": " << reading.error;
  EXPECT_FALSE(reading.record->header.allModels);
  // An empty optional never equals a number, so a lost concentration fails here without a check of
  // its own.
  EXPECT_EQ(reading.record->header.syringeConcentration, 20);
  const std::vector<CaseEvent> want = LaterEvents();
  ASSERT_EQ(reading.record->events.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const CaseEvent& got = reading.record->events[i];
    EXPECT_EQ(got.ms, want[i].ms) << i;
    EXPECT_EQ(got.kind, want[i].kind) << i;
    EXPECT_EQ(got.value, want[i].value) << i;
    EXPECT_EQ(got.unit, want[i].unit) << i;
    EXPECT_EQ(got.typedValue, want[i].typedValue) << i;
    EXPECT_EQ(got.typedUnit, want[i].typedUnit) << i;
  }
  // The syringe's unit is not a header field: it is built from the dose unit, mg giving mg/ml.
  // Whole numbers are written with a decimal point.
  EXPECT_NE(text.find(R"("syringe":{"concentration":20.0,"unit":"mg/ml"})"), std::string::npos);
  EXPECT_NE(text.find(R"("value":6.0,"unit":"mg/kg/h","typed":21.0,"typed_unit":"ml/h"})"),
            std::string::npos);
}

// A record of version 1, written before the later fields, reads as it always did: Eleveld
// beside the model, no syringe, nothing typed otherwise.
TEST(CaseRecordTest, VersionOneStillReads) {
  // Spelled out by hand because HeaderLine writes the current version. Changing this text to suit
  // a new writer would defeat the test.
  const std::string text =
      R"({"record":"velmora-case","version":1,"program":"remivelmora","program_version":"1.0.0",)"
      R"("drug":"remifentanil","model":{"name":"minto","opioids":true,"venous":false},)"
      R"("rate_unit":"mcg/kg/min","dose_unit":"mcg","patient":{"sex":"female","age_y":50,)"
      R"("height_m":1.8,"weight_kg":80},"time_zone":"UTC","date":"2027-01-02",)"
      R"("wall_start_ms":0,"monotonic_start_ms":0})"
      "\r\n"
      R"({"ms":0,"event":"rate","value":0.25,"unit":"mcg/kg/min"})"
      "\r\n";
  const CaseRecordReading reading = Read(text);
  ASSERT_TRUE(reading.record) << reading.errorLine << ": " << reading.error;
  EXPECT_TRUE(reading.record->header.allModels);
  EXPECT_FALSE(reading.record->header.syringeConcentration);
  ASSERT_EQ(reading.record->events.size(), 1u);
  EXPECT_EQ(reading.record->events[0].typedUnit, "");
}

// Each refused with the number of the line that refuses it.
TEST(CaseRecordTest, RefusedLines) {
  const std::string header = HeaderLine(SampleHeader());
  const std::string start = EventLine({0, CaseEventKind::Start, 0, ""});
  const std::string version = "\"version\":" + std::to_string(kCaseRecordVersion);
  std::string newer = header;
  // If the searched text were no longer in the header, find would return npos and replace would
  // throw, so a changed spelling cannot quietly turn these cases into valid records. The lengths 5
  // and 12 below are those of the text being replaced.
  newer.replace(newer.find(version), version.size(), "\"version\":99");
  std::string syringeUnit = HeaderLine(WithSyringe(SampleHeader()));
  syringeUnit.replace(syringeUnit.find("mg/ml"), 5, "mcg/ml");
  std::string noSex = header;
  noSex.replace(noSex.find("\"sex\":\"male\""), 12, "\"sex\":\"m\"");
  struct Case {
    const char* name;
    std::string text;
    std::size_t line;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"empty", "", 1, "no header"},
      {"only a cut header", header, 1, "no header"},
      {"not JSON", "hello\n", 1, "parse"},
      {"not a record",
       R"({"record":"other","version":1})"
       "\n",
       1, "header"},
      {"newer version", newer + "\n", 1, "version 99, newer"},
      {"syringe not per ml of the dose unit", syringeUnit + "\n", 1, "must be mg/ml"},
      {"typed without its number",
       header + "\n" +
           R"({"ms":5,"event":"rate","value":6,"unit":"mg/kg/h","typed_unit":"ml/h"})"
           "\n",
       2, "\"typed\" is missing"},
      {"no version",
       R"({"record":"velmora-case"})"
       "\n",
       1, "version"},
      {"sex unknown", noSex + "\n", 1, "male or female"},
      {"event not JSON", header + "\n" + start + "\n{\"ms\":5\n" + start + "\n", 3, "parse"},
      {"unknown event",
       header + "\n" +
           R"({"ms":5,"event":"dance"})"
           "\n",
       2, "dance"},
      {"rate without value",
       header + "\n" +
           R"({"ms":5,"event":"rate","unit":"x"})"
           "\n",
       2, "value"},
      {"time a text",
       header + "\n" +
           R"({"ms":"5","event":"start"})"
           "\n",
       2, "ms"},
      {"time not whole",
       header + "\n" +
           R"({"ms":2.5,"event":"start"})"
           "\n",
       2, "\"ms\" is of"},
      {"time past any clock",
       header + "\n" +
           R"({"ms":1e20,"event":"start"})"
           "\n",
       2, "\"ms\" is of"},
      {"time past int64",
       header + "\n" +
           R"({"ms":18446744073709551615,"event":"start"})"
           "\n",
       2, "\"ms\" is of"},
      {"time before Start",
       header + "\n" +
           R"({"ms":-1,"event":"start"})"
           "\n",
       2, "before"},
      {"event not an object", header + "\n[1]\n", 2, "object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CaseRecordReading reading = Read(c.text);
    EXPECT_FALSE(reading.record);
    EXPECT_EQ(reading.errorLine, c.line);
    EXPECT_NE(reading.error.find(c.says), std::string::npos) << reading.error;
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

CaseEvent Mark(std::int64_t ms, const char* text) {
  CaseEvent e{.ms = ms, .kind = CaseEventKind::Mark, .value = 0, .unit = {}};
  e.text = text;
  return e;
}

// Two times are involved: ms is when the correction was made, atMs when the corrected entry acts.
// The line names the entry by its place in the file; 0 stands for an entry that was missed, and
// then no line is written.
CaseEvent Correction(std::int64_t ms, CaseEventKind of, std::size_t line, std::int64_t atMs,
                     double value) {
  CaseEvent e{.ms = ms,
              .kind = CaseEventKind::Correction,
              .value = value,
              .unit = of == CaseEventKind::Rate ? "mg/kg/h" : "mg"};
  e.corrects = of;
  e.line = line;
  e.atMs = atMs;
  return e;
}

// The defaulted comparison lets whole vectors be compared at once, order included.
struct Acted {
  std::int64_t ms;
  CaseEventKind kind;
  double value;
  bool corrected;
  bool operator==(const Acted&) const = default;
};

// Marks and corrections come back as written; the events that act are the entries as their last
// correction in force leaves them, added ones among them, in time order.
TEST(CaseRecordTest, CorrectionsApplyInTheOrderMadeAndUndoTakesTheLastBack) {
  const std::vector<CaseEvent> events = {
      {0, CaseEventKind::Start, 0, ""},                         // line 2
      {0, CaseEventKind::Rate, 6, "mg/kg/h"},                   // 3
      Mark(60000, "Induction"),                                 // 4
      {300000, CaseEventKind::Rate, 10, "mg/kg/h"},             // 5
      {310000, CaseEventKind::Bolus, 40, "mg"},                 // 6
      Correction(400000, CaseEventKind::Rate, 5, 180000, 10),   // 7: moved back
      Correction(401000, CaseEventKind::Bolus, 0, 90000, 20),   // 8: one missed
      Correction(402000, CaseEventKind::Bolus, 8, 95000, 25),   // 9: the added one again
      Correction(403000, CaseEventKind::Rate, 5, 200000, 8),    // 10: the rate again
      Correction(404000, CaseEventKind::Bolus, 6, 305000, 40),  // 11
      {405000, CaseEventKind::Undo, 0, ""},                     // 12: takes 11 back
      Mark(406000, "Pupils, \"equal\""),
  };
  std::string text = HeaderLine(SampleHeader()) + "\r\n";
  for (const CaseEvent& e : events) text += EventLine(e) + "\r\n";
  const CaseRecordReading reading = Read(text);
  ASSERT_TRUE(reading.record) << reading.errorLine << ": " << reading.error;
  const std::vector<CaseEvent>& read = reading.record->events;
  ASSERT_EQ(read.size(), events.size());
  EXPECT_EQ(read[2].text, "Induction");
  EXPECT_EQ(read.back().text, "Pupils, \"equal\"");
  for (std::size_t i = 5; i <= 9; ++i) {
    EXPECT_EQ(read[i].corrects, events[i].corrects) << i;
    EXPECT_EQ(read[i].line, events[i].line) << i;
    EXPECT_EQ(read[i].atMs, events[i].atMs) << i;
    EXPECT_EQ(read[i].value, events[i].value) << i;
    EXPECT_EQ(read[i].unit, events[i].unit) << i;
  }
  EXPECT_NE(text.find(R"("event":"correction","value":10.0,"unit":"mg/kg/h","of":"rate","line":5,)"
                      R"("at_ms":180000})"),
            std::string::npos);
  EXPECT_NE(text.find(R"("of":"bolus","at_ms":90000})"), std::string::npos) << "added: no line";

  std::vector<Acted> acted;
  for (const CorrectedEvent& e : CorrectedEvents(read)) {
    // Only marks are filtered out here, so the comparison below also proves that corrections and
    // undos do not appear as events of their own.
    if (e.event.kind != CaseEventKind::Mark) {
      acted.push_back({e.event.ms, e.event.kind, e.event.value, e.corrected});
    }
  }
  EXPECT_EQ(acted, (std::vector<Acted>{{0, CaseEventKind::Start, 0, false},
                                       {0, CaseEventKind::Rate, 6, false},
                                       {95000, CaseEventKind::Bolus, 25, true},
                                       {200000, CaseEventKind::Rate, 8, true},
                                       {310000, CaseEventKind::Bolus, 40, false}}));
}

TEST(CaseRecordTest, CorrectionsThatNameNoEntryAreRefused) {
  const std::string lead = HeaderLine(SampleHeader()) + "\n" +
                           EventLine({0, CaseEventKind::Rate, 6, "mg/kg/h"}) + "\n" +
                           EventLine(Mark(5, "Induction")) + "\n";
  struct Case {
    const char* name;
    std::string line;
    const char* says;
  };
  const Case cases[] = {
      {"a mark without its text", R"({"ms":5,"event":"mark"})", "\"text\" is missing"},
      {"of a syringe",
       R"({"ms":5,"event":"correction","value":1,"unit":"ml","of":"syringe",)"
       R"("at_ms":0})",
       "of a rate or a bolus"},
      {"of the header",
       R"({"ms":5,"event":"correction","value":1,"unit":"mg/kg/h","of":"rate",)"
       R"("line":1,"at_ms":0})",
       "2 or more"},
      {"of a mark",
       R"({"ms":5,"event":"correction","value":1,"unit":"mg/kg/h","of":"rate",)"
       R"("line":3,"at_ms":0})",
       "an earlier rate"},
      {"of itself",
       R"({"ms":5,"event":"correction","value":1,"unit":"mg/kg/h","of":"rate",)"
       R"("line":4,"at_ms":0})",
       "an earlier entry"},
      {"before Start",
       R"({"ms":5,"event":"correction","value":1,"unit":"mg/kg/h","of":"rate",)"
       R"("line":2,"at_ms":-1})",
       "before Start"},
      {"undo of none", R"({"ms":5,"event":"undo"})", "no correction is left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CaseRecordReading reading = Read(lead + c.line + "\n");
    EXPECT_FALSE(reading.record);
    EXPECT_EQ(reading.errorLine, 4u);
    EXPECT_NE(reading.error.find(c.says), std::string::npos) << reading.error;
  }
}

}  // namespace
}  // namespace velmora
