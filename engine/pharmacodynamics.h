// What the effect sites mean for the patient: the BIS the Eleveld propofol effect site predicts,
// and the probabilities of Bouillon's propofol-remifentanil interaction. Concentrations as the
// programs show them: propofol in mcg/ml (the engine's mg/l), remifentanil in ng/ml (mcg/l).
// Each figure is a function of the effect sites at one moment and adds no state to a run.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "engine/engine.h"
#include "engine/projection.h"

namespace velmora {

// The BIS the Eleveld propofol effect site predicts now; a monitor shows it some 15 +
// exp(0.0517 age) seconds later. For the Eleveld propofol effect site only: the model was
// fitted with its own ke0, not with Schnider's.
double EleveldBis(double propofolEffect, double ageYears);

// P_TOL, the probability of tolerating laryngoscopy: the reduced Greco surface fitted to
// Bouillon's data (Anesthesiology 2004), as Hannivoort et al. report it (Br J Anaesth 2016).
double PTol(double propofolEffect, double remifentanilEffect);

// P_TOSS, the probability of no response to shaking and shouting: Bouillon's hierarchical model
// with the Bayesian estimates of its Table 4. 0 without propofol.
double PToss(double propofolEffect, double remifentanilEffect);

// The propofol effect site at which P_TOL (P_TOSS) is `probability`, between 0 and 1, beside
// this remifentanil effect site: the lines of the isobologram.
double PTolIsobole(double probability, double remifentanilEffect);
double PTossIsobole(double probability, double remifentanilEffect);

// The effect sites that go together: the same lean-body-mass variant of Schnider and Minto, or
// the two Eleveld models. The surfaces were fitted with Schnider and Minto effect sites, so the
// Eleveld pairing is an approximation and is to be labelled so.
struct Pairing {
  ModelChoice propofol;
  ModelChoice remifentanil;
  std::size_t variant = 0;  // of both models (VariantName); 0 for Eleveld
  bool approximation = false;
};

// James, Hume, Janmahasatian, then Eleveld, with these options for Eleveld propofol.
std::array<Pairing, 4> Pairings(EleveldPropofolOptions eleveldPropofol);

// Minutes until P_TOSS falls below 0.5 if both infusions stopped at these states: 0 when it
// already is, none when it does not within kWakeHorizonMinutes. Each washout is the stopped
// system of its state's variant.
std::optional<double> MinutesToResponse(const Washout& propofol, const StateVector& propofolState,
                                        const Washout& remifentanil,
                                        const StateVector& remifentanilState);

}  // namespace velmora
