// What the two drugs' effect sites mean together, computed here from the two programs' case
// records: each drug's record through each of its models, as velmora-sim --pd runs them, on one
// timeline from the earlier Start; per pairing P_TOL, P_TOSS and the time to return of response
// now, the path since Start and the next 20 minutes at the rates and with both stopped. Nothing
// the other program computed is taken. Standard library and engine only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bedside/case_record.h"
#include "engine/engine.h"
#include "engine/pharmacodynamics.h"
#include "engine/projection.h"

namespace velmora {

inline constexpr int kInteractionAheadTicks = 20 * 12;  // 20 minutes
inline constexpr std::size_t kInteractionMaxPathPoints = 1000;

// Propofol's effect site (mcg/ml) and remifentanil's (ng/ml) at one time.
struct EffectPair {
  double minutes = 0;  // since the earlier Start
  double propofol = 0;
  double remifentanil = 0;
};

struct PairingFigures {
  std::string name;  // "James"
  bool approximation = false;
  EffectPair now;
  double pTol = 0, pToss = 0;
  std::optional<double> minutesToResponse;  // none beyond 24 h
  std::vector<EffectPair> path;             // from the earlier Start
  std::vector<EffectPair> ahead, stopped;   // from now, 20 minutes
};

struct InteractionFigures {
  std::array<PairingFigures, 4> pairings;
  double eleveldBis = 0;
  std::int64_t ticks = 0;  // since the earlier Start
};

// Why two records do not go together.
enum class InteractionRefusal { NotBothDrugs, DifferentPatients, NotComputable };

struct InteractionReading {
  std::optional<InteractionFigures> figures;
  InteractionRefusal refusal = InteractionRefusal::NotComputable;
};

// The two records (either order) as they stand at `wallNowMs`; a record with no Start (a patient
// confirmed, no run) counts as nothing given. The patients must be the same in every field.
InteractionReading ComputeInteraction(const CaseRecord& first, const CaseRecord& second,
                                      std::int64_t wallNowMs);

// The same, kept between calls: records that only grew since the last call (events appended at
// or after the time computed) go on from there, so that a tick costs a tick, not the run again.
class Interaction {
 public:
  Interaction();
  ~Interaction();
  Interaction(const Interaction&) = delete;
  Interaction& operator=(const Interaction&) = delete;

  InteractionReading Update(const CaseRecord& first, const CaseRecord& second,
                            std::int64_t wallNowMs);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velmora
