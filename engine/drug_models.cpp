// The Minto (remifentanil) and Schnider (propofol) population models, and the rate constants of
// any model. Each volume and clearance is a double before it is divided; zero denominators are
// left to IEEE arithmetic.
#include "engine/engine.h"

namespace velmora {

ModelParameters RateConstants(const VolumesAndClearances& m) {
  ModelParameters p;
  p.V1 = m.V1;
  p.V2 = m.V2;
  p.V3 = m.V3;
  p.k10 = m.CL1 / m.V1;
  p.k12 = m.CL2 / m.V1;
  p.k13 = m.CL3 / m.V1;
  p.k21 = m.CL2 / m.V2;
  p.k31 = m.CL3 / m.V3;
  p.ke0 = m.ke0;
  return p;
}

// Reference patient: 40 years, lean body mass 55 kg.
VolumesAndClearances MintoVolumesAndClearances(double ageYears, double lbmKg) {
  const double age = ageYears - 40;
  const double lbm = lbmKg - 55;
  VolumesAndClearances m;
  m.V1 = 5.1 - 0.0201 * age + 0.072 * lbm;
  m.V2 = 9.82 - 0.0811 * age + 0.108 * lbm;
  m.V3 = 5.42;
  m.CL1 = 2.6 - 0.0162 * age + 0.0191 * lbm;
  m.CL2 = 2.05 - 0.0301 * age;
  m.CL3 = 0.076 - 0.00113 * age;
  m.ke0 = 0.595 - 0.007 * age;
  return m;
}

// Reference patient: 53 years, 77 kg, lean body mass 59 kg, 177 cm.
VolumesAndClearances SchniderVolumesAndClearances(double ageYears, double heightMetres,
                                                  double weightKg, double lbmKg) {
  const double heightCm = 100 * heightMetres;
  VolumesAndClearances m;
  m.V1 = 4.27;
  m.V2 = 18.9 - 0.391 * (ageYears - 53);
  m.V3 = 238;
  m.CL1 = 1.89 + 0.0456 * (weightKg - 77) - 0.0681 * (lbmKg - 59) + 0.0264 * (heightCm - 177);
  m.CL2 = 1.29 - 0.024 * (ageYears - 53);
  m.CL3 = 0.836;
  m.ke0 = 0.456;
  return m;
}

ModelParameters MintoModel(double ageYears, double lbmKg) {
  return RateConstants(MintoVolumesAndClearances(ageYears, lbmKg));
}

ModelParameters SchniderModel(double ageYears, double heightMetres, double weightKg, double lbmKg) {
  return RateConstants(SchniderVolumesAndClearances(ageYears, heightMetres, weightKg, lbmKg));
}

}  // namespace velmora
