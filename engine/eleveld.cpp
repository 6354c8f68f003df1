// The Eleveld models of propofol (Br J Anaesth 2018;120:942-959) and remifentanil
// (Anesthesiology 2017;126:1005-1018), in the form they were fitted with: thetas at full
// precision, exponentiated here, and the Al-Sallami fat-free mass with its rounded
// coefficients. Nothing is rounded on the way, neither the fat-free mass nor any covariate.
#include <cmath>

#include "engine/engine.h"

namespace velmora {

namespace {

double Sigmoid(double x, double e50, double gamma) {
  const double xg = std::pow(x, gamma);
  return xg / (xg + std::pow(e50, gamma));
}

double MaleMaturation(double ageYears) {
  return 0.88 + (1 - 0.88) / (1 + std::pow(ageYears / 13.4, -12.7));
}

double FemaleMaturation(double ageYears) {
  return 1.11 + (1 - 1.11) / (1 + std::pow(ageYears / 7.1, -1.1));
}

// The male reference of 35 years, 70 kg and 1.70 m, without its maturation factor.
double ReferenceFatFreeMassUnmatured() {
  const double h2 = 1.7 * 1.7;
  return 42.92 * h2 * 70 / (30.93 * h2 + 70);
}

namespace propofol {

constexpr double kTheta1 = 1.837860;       // V1
constexpr double kTheta2 = 3.238730;       // V2
constexpr double kTheta3 = 5.608800;       // V3
constexpr double kTheta4 = 0.5819830;      // CL, male
constexpr double kTheta5 = 0.5596720;      // Q2
constexpr double kTheta6 = 0.1030460;      // Q3
constexpr double kTheta8 = 3.744220;       // CL maturation E50, weeks
constexpr double kTheta9 = 2.203300;       // CL maturation slope
constexpr double kTheta10 = -0.01563300;   // V2 ageing
constexpr double kTheta11 = -0.002857090;  // CL ageing with opioids
constexpr double kTheta12 = 3.513130;      // V1 weight E50, kg
constexpr double kTheta13 = -0.01381660;   // V3 ageing with opioids
constexpr double kTheta14 = 4.223570;      // Q3 maturation E50, weeks
constexpr double kTheta15 = 0.7420430;     // CL, female
constexpr double kTheta16 = 0.2656420;     // Q2 immaturity
constexpr double kTheta17 = 0.3498850;     // V1 venous
constexpr double kTheta18 = -0.3849270;    // Q2 venous

// Post-menstrual age in weeks.
double PostMenstrualAge(double ageYears) {
  return ageYears * 52 + 40;
}

double ClearanceMaturation(double pma) {
  const double e50 = std::exp(kTheta8), gamma = std::exp(kTheta9);
  return Sigmoid(pma, e50, gamma) / Sigmoid((35 + 40.0 / 52) * 52, e50, gamma);
}

double Q3Maturation(double pma) {
  return pma / (pma + std::exp(kTheta14));
}

// The male reference of 35 years, 70 kg and 1.70 m, with its maturation factor.
double ReferenceFatFreeMass() {
  return FatFreeMassAlSallami(true, 1.7, 70, 35);
}

}  // namespace propofol

namespace remifentanil {

constexpr double kTheta1 = 1.759110;     // V1
constexpr double kTheta2 = 2.177170;     // V2
constexpr double kTheta3 = 1.614450;     // V3
constexpr double kTheta4 = 0.946257;     // CL
constexpr double kTheta5 = 0.540315;     // Q2
constexpr double kTheta6 = -2.083880;    // Q3
constexpr double kTheta7 = 2.878980;     // weight E50 of CL maturation, kg (not exponentiated)
constexpr double kTheta8 = -0.00554481;  // ageing of V1, Q2, Q3
constexpr double kTheta9 = -0.00326985;  // ageing of V2, CL
constexpr double kTheta10 = -0.0315135;  // ageing of V3
constexpr double kTheta11 = 0.4704050;   // female increase of CL, Q2, V2 between 12 and 45 y
constexpr double kTheta12 = -0.0260496;  // weight correction of V3

double SexFactor(bool isMale, double ageYears) {
  if (isMale) return 1;
  return 1 + kTheta11 * Sigmoid(ageYears, 12, 6) * (1 - Sigmoid(ageYears, 45, 6));
}

double ClearanceMaturation(double weightKg) {
  const double w2 = weightKg * weightKg, e2 = kTheta7 * kTheta7;
  return (w2 / (w2 + e2)) / (70.0 * 70 / (70.0 * 70 + e2));
}

}  // namespace remifentanil

}  // namespace

double FatFreeMassAlSallami(bool isMale, double heightMetres, double weightKg, double ageYears) {
  const double h2 = heightMetres * heightMetres;
  if (isMale) return MaleMaturation(ageYears) * 42.92 * h2 * weightKg / (30.93 * h2 + weightKg);
  return FemaleMaturation(ageYears) * 37.99 * h2 * weightKg / (35.98 * h2 + weightKg);
}

VolumesAndClearances EleveldPropofol(const PatientRecord& patient, EleveldPropofolOptions options) {
  using namespace propofol;
  const double age = patient.ageYears, weight = patient.weightKg;
  const double venous = options.venous ? 1 : 0;
  const double pma = PostMenstrualAge(age);
  const double ffm = FatFreeMassAlSallami(patient.isMale, patient.heightMetres, weight, age);

  const double weightV1 = weight / (weight + std::exp(kTheta12));
  const double referenceV1 = 70 / (70 + std::exp(kTheta12));
  const double mq3 = Q3Maturation(pma);
  const double referenceMq3 = (35 * 52 + 40) / (35 * 52 + 40 + std::exp(kTheta14));

  VolumesAndClearances m;
  m.V1 = std::exp(kTheta1) * (weightV1 / referenceV1) *
         (1 + venous * (1 - weightV1) * std::exp(kTheta17));
  m.V2 = std::exp(kTheta2) * (weight / 70) * std::exp(kTheta10 * (age - 35));
  // The opioid terms age with age itself, not with age - 35.
  m.V3 = std::exp(kTheta3) * (ffm / ReferenceFatFreeMass()) *
         (options.opioids ? std::exp(kTheta13 * age) : 1);
  m.CL1 = std::exp(patient.isMale ? kTheta4 : kTheta15) * std::pow(weight / 70, 0.75) *
          ClearanceMaturation(pma) * (options.opioids ? std::exp(kTheta11 * age) : 1);
  // The immaturity term takes the Q3 maturation as it is, not relative to the reference.
  m.CL2 = std::exp(kTheta5 + venous * kTheta18) * std::pow(m.V2 / std::exp(kTheta2), 0.75) *
          (1 + std::exp(kTheta16) * (1 - mq3));
  m.CL3 = std::exp(kTheta6) * std::pow(m.V3 / std::exp(kTheta3), 0.75) * (mq3 / referenceMq3);
  m.ke0 = (options.venous ? 1.24 : 0.146) * std::pow(weight / 70, -0.25);
  return m;
}

VolumesAndClearances EleveldRemifentanil(const PatientRecord& patient) {
  using namespace remifentanil;
  const double age = patient.ageYears, weight = patient.weightKg;
  const double size = FatFreeMassAlSallami(patient.isMale, patient.heightMetres, weight, age) /
                      ReferenceFatFreeMassUnmatured();
  const double sex = SexFactor(patient.isMale, age);
  const double ageingV1 = std::exp(kTheta8 * (age - 35));
  const double ageingV2 = std::exp(kTheta9 * (age - 35));
  const double ageingV3 = std::exp(kTheta10 * (age - 35));

  VolumesAndClearances m;
  m.V1 = std::exp(kTheta1) * size * ageingV1;
  m.V2 = std::exp(kTheta2) * size * ageingV2 * sex;
  m.V3 = std::exp(kTheta3) * size * ageingV3 * std::exp(kTheta12 * (weight - 70));
  // Clearance ages as V2 does; the intercompartmental clearances as V1.
  m.CL1 = std::exp(kTheta4) * std::pow(size, 0.75) * ageingV2 * sex * ClearanceMaturation(weight);
  m.CL2 = std::exp(kTheta5) * std::pow(m.V2 / std::exp(kTheta2), 0.75) * ageingV1 * sex;
  m.CL3 = std::exp(kTheta6) * std::pow(m.V3 / std::exp(kTheta3), 0.75) * ageingV1;
  m.ke0 = 1.09 * std::exp(-0.0289 * (age - 35));
  return m;
}

}  // namespace velmora
