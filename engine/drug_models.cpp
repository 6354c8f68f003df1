// The Minto (remifentanil) and Schnider (propofol) population models. Each volume and clearance
// is a double before it is divided; zero denominators are left to IEEE arithmetic.
#include "engine/engine.h"

namespace velmora {

namespace {

ModelParameters FromVolumesAndClearances(double V1, double V2, double V3, double CL1, double CL2,
                                         double CL3, double ke0) {
  ModelParameters p;
  p.V1 = V1;
  p.V2 = V2;
  p.V3 = V3;
  p.k10 = CL1 / V1;
  p.k12 = CL2 / V1;
  p.k13 = CL3 / V1;
  p.k21 = CL2 / V2;
  p.k31 = CL3 / V3;
  p.ke0 = ke0;
  return p;
}

}  // namespace

// Reference patient: 40 years, lean body mass 55 kg.
ModelParameters MintoModel(double ageYears, double lbmKg) {
  const double age = ageYears - 40;
  const double lbm = lbmKg - 55;
  const double V1 = 5.1 - 0.0201 * age + 0.072 * lbm;
  const double V2 = 9.82 - 0.0811 * age + 0.108 * lbm;
  const double V3 = 5.42;
  const double CL1 = 2.6 - 0.0162 * age + 0.0191 * lbm;
  const double CL2 = 2.05 - 0.0301 * age;
  const double CL3 = 0.076 - 0.00113 * age;
  const double ke0 = 0.595 - 0.007 * age;
  return FromVolumesAndClearances(V1, V2, V3, CL1, CL2, CL3, ke0);
}

// Reference patient: 53 years, 77 kg, lean body mass 59 kg, 177 cm.
ModelParameters SchniderModel(double ageYears, double heightMetres, double weightKg, double lbmKg) {
  const double heightCm = 100 * heightMetres;
  const double V1 = 4.27;
  const double V2 = 18.9 - 0.391 * (ageYears - 53);
  const double V3 = 238;
  const double CL1 =
      1.89 + 0.0456 * (weightKg - 77) - 0.0681 * (lbmKg - 59) + 0.0264 * (heightCm - 177);
  const double CL2 = 1.29 - 0.024 * (ageYears - 53);
  const double CL3 = 0.836;
  const double ke0 = 0.456;
  return FromVolumesAndClearances(V1, V2, V3, CL1, CL2, CL3, ke0);
}

ModelParameters& SharedModelParameters() {
  static ModelParameters parameters;
  return parameters;
}

void ComputeModelParameters(DrugModel model, LbmVariant variant, const PatientRecord& patient) {
  const double lbm = LbmForVariant(variant, patient);
  SharedModelParameters() =
      model == DrugModel::Minto
          ? MintoModel(patient.ageYears, lbm)
          : SchniderModel(patient.ageYears, patient.heightMetres, patient.weightKg, lbm);
}

}  // namespace velmora
