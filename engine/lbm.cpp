// Lean body mass after James, Hume and Janmahasatian, and the body-mass index. The evaluation
// order of each formula is kept exactly, so that results agree bit for bit with other
// implementations of the same steps.
#include "engine/engine.h"

namespace velmora {

double LbmJames(bool isMale, double heightMetres, double weightKg, double /*ageYears*/) {
  const double heightCm = 100 * heightMetres;
  const double ratio = (weightKg * weightKg) / (heightCm * heightCm);
  return isMale ? 1.1 * weightKg - 128 * ratio : 1.07 * weightKg - 148 * ratio;
}

// Total body water after Hume and Weyers, divided by 0.73.
double LbmHume(bool isMale, double heightMetres, double weightKg, double /*ageYears*/) {
  const double heightCm = 100 * heightMetres;
  const double water = isMale ? 0.194786 * heightCm + 0.296785 * weightKg - 14.012934
                              : 0.344547 * heightCm + 0.183809 * weightKg - 35.270121;
  return water * 100 * (1.0 / 73);
}

double LbmJanmahasatian(bool isMale, double heightMetres, double weightKg, double /*ageYears*/) {
  const double heightSquared = heightMetres * heightMetres;
  const double denominator =
      isMale ? 6680 + 216 * weightKg / heightSquared : 8780 + 244 * weightKg / heightSquared;
  return 9270 * weightKg / denominator;
}

double LbmForVariant(LbmVariant variant, const PatientRecord& patient) {
  using Equation = double (*)(bool, double, double, double);
  Equation equation = LbmJames;
  if (variant == LbmVariant::Hume) equation = LbmHume;
  if (variant == LbmVariant::Janmahasatian) equation = LbmJanmahasatian;
  return equation(patient.isMale, patient.heightMetres, patient.weightKg, patient.ageYears);
}

double BodyMassIndex(double heightMetres, double weightKg) {
  return weightKg / (heightMetres * heightMetres);
}

BodySize BodySizeOf(const PatientRecord& patient) {
  BodySize size;
  for (std::size_t i = 0; i < kLbmVariants.size(); ++i) {
    size.lbmKg[i] = LbmForVariant(kLbmVariants[i], patient);
  }
  size.bmi = BodyMassIndex(patient.heightMetres, patient.weightKg);
  return size;
}

}  // namespace velmora
