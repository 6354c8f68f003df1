#!/usr/bin/env python3
"""Writes pinned_bits.inc: body size, drug-model parameters and model-run states as hex floats.

An oracle apart from the C++ code: each formula is written out again from the published
equations, in their stated order of evaluation. Python floats are IEEE doubles rounded to
nearest and Python never fuses a multiply and an add, so each value here is the one bit pattern
a faithful double implementation yields.

    python3 tests/engine/pinned_bits.py > tests/engine/pinned_bits.inc
    python3 tests/engine/pinned_bits.py --check tests/engine/pinned_bits.inc
"""

import sys

# ---- Body size (heights in metres, weights in kilograms) ----


def lbm_james(male, h, w):
    hcm = 100 * h
    quotient = (w * w) / (hcm * hcm)
    return 1.1 * w - 128 * quotient if male else 1.07 * w - 148 * quotient


def hume_water(male, h, w):
    hcm = 100 * h
    if male:
        return 0.194786 * hcm + 0.296785 * w - 14.012934
    return 0.344547 * hcm + 0.183809 * w - 35.270121


def lbm_hume(male, h, w):
    return hume_water(male, h, w) * 100 * (1 / 73)


def lbm_janmahasatian(male, h, w):
    h2 = h * h
    if male:
        return 9270 * w / (6680 + 216 * w / h2)
    return 9270 * w / (8780 + 244 * w / h2)


def bmi(h, w):
    return w / (h * h)


LBM_EQUATIONS = (lbm_james, lbm_hume, lbm_janmahasatian)  # variant order 1, 2, 3

# ---- Drug models: V1, V2, V3, k10, k12, k13, k21, k31, ke0 ----


def rate_constants(v1, v2, v3, cl1, cl2, cl3, ke0):
    return (v1, v2, v3, cl1 / v1, cl2 / v1, cl3 / v1, cl2 / v2, cl3 / v3, ke0)


def minto(age, lbm):
    return rate_constants(
        5.1 - 0.0201 * (age - 40) + 0.072 * (lbm - 55),
        9.82 - 0.0811 * (age - 40) + 0.108 * (lbm - 55),
        5.42,
        2.6 - 0.0162 * (age - 40) + 0.0191 * (lbm - 55),
        2.05 - 0.0301 * (age - 40),
        0.076 - 0.00113 * (age - 40),
        0.595 - 0.007 * (age - 40))


def schnider(age, h, w, lbm):
    hcm = 100 * h
    return rate_constants(
        4.27,
        18.9 - 0.391 * (age - 53),
        238,
        1.89 + 0.0456 * (w - 77) - 0.0681 * (lbm - 59) + 0.0264 * (hcm - 177),
        1.29 - 0.024 * (age - 53),
        0.836,
        0.456)


def model_parameters(model, patient, variant_index):
    age, h, w, male = patient
    lbm = LBM_EQUATIONS[variant_index](male, h, w)
    return minto(age, lbm) if model == "Minto" else schnider(age, h, w, lbm)


# ---- Compartments and the fixed-step Runge-Kutta tick ----

PROPOFOL_FACTOR = 1 / 60  # mg/kg/hr to mg/kg/min
REMIFENTANIL_FACTOR = 1  # already mcg/kg/min


def set_up(params, rate, w, factor):
    v1, _, _, k10, k12, k13, k21, k31, ke0 = params
    ve = v1 * 0.0001
    return {
        "inputRate": rate * w * factor, "V1": v1, "Ve": ve, "k10": k10, "k12": k12,
        "k21": k21, "k13": k13, "k31": k31, "ke0": ke0, "k1e": ke0 * ve / v1,
        "V2": v1 * k12 / k21, "V3": v1 * k13 / k31,
    }


def derivatives(s, y):
    c1, c2, c3, ce = y[1], y[2], y[3], y[4]
    v1, v2, v3, ve = s["V1"], s["V2"], s["V3"], s["Ve"]
    d1 = s["inputRate"] / v1
    d1 = d1 - s["k10"] * c1
    d1 = d1 - s["k12"] * c1
    d1 = d1 - s["k13"] * c1
    d1 = d1 - s["k1e"] * c1
    d1 = d1 + s["k31"] * c3 * v3 / v1
    d1 = d1 + s["k21"] * c2 * v2 / v1
    d1 = d1 + s["ke0"] * ce * ve / v1
    d2 = s["k12"] * c1 * v1 / v2 - s["k21"] * c2
    d3 = 0.0 if v3 == 0 else s["k13"] * c1 * v1 / v3 - s["k31"] * c3
    d4 = 0.0 if ve == 0 else s["k1e"] * c1 * v1 / ve - s["ke0"] * ce
    return [None, d1, d2, d3, d4]


def tick(s, y):
    """Five steps from 0 to 1/12 minute; returns the last row."""
    h = (1 / 12 - 0) / 5
    half = h * 0.5
    y = list(y)

    def scaled(row):
        d = derivatives(s, row)
        return [None] + [d[i] * h for i in range(1, 5)]

    for _ in range(5):
        k1 = scaled(y)
        trial = [y[0] + half] + [0.5 * k1[i] + y[i] for i in range(1, 5)]
        k2 = scaled(trial)
        trial = [trial[0]] + [0.5 * k2[i] + y[i] for i in range(1, 5)]
        k3 = scaled(trial)
        trial = [y[0] + h] + [y[i] + k3[i] for i in range(1, 5)]
        k4 = scaled(trial)
        y = [y[0] + h] + [
            y[i] + (((2 * k2[i] + k1[i]) + 2 * k3[i]) + k4[i]) * (1 / 6) for i in range(1, 5)]
    return y


def run_ticks(model, patient, rate, factor, ticks):
    states = [[0.0] * 5 for _ in range(3)]
    for _ in range(ticks):
        after = []
        for v in range(3):
            s = set_up(model_parameters(model, patient, v), rate, patient[2], factor)
            after.append(tick(s, states[v]))
        states = after  # every variant's start moves only after all three integrated
    return states


# ---- The tables ----

# (name, (age, height m, weight kg, male)): the worked patients, the Schnider reference, and
# patients at the edges of what the entry accepts.
PATIENTS = [
    ("male 40 y 1.75 m 70 kg", (40, 1.75, 70, True)),
    ("female 40 y 1.65 m 60 kg", (40, 1.65, 60, False)),
    ("male 53 y 1.77 m 77 kg", (53, 1.77, 77, True)),
    ("female 0 y 0.52 m 3.5 kg", (0, 0.52, 3.5, False)),
    ("male 85 y 1.68 m 58.3 kg", (85, 1.68, 58.3, True)),
    ("female 29 y 1.58 m 112.4 kg", (29, 1.58, 112.4, False)),
    ("male 67 y 1.91 m 134 kg", (67, 1.91, 134, True)),
    ("female 71 y 1.49 m 44.7 kg", (71, 1.49, 44.7, False)),
    ("male 18 y 1.62 m 160 kg", (18, 1.62, 160, True)),
]

# (name, model, patient index, rate, factor name, ticks)
RUNS = [
    ("propofol 10 mg/kg/hr, 1 tick", "Schnider", 0, 10, "propofol", 1),
    ("propofol 10 mg/kg/hr, 12 ticks", "Schnider", 0, 10, "propofol", 12),
    ("propofol 10 mg/kg/hr, 120 ticks", "Schnider", 0, 10, "propofol", 120),
    ("remifentanil 0.25 mcg/kg/min, 1 tick", "Minto", 0, 0.25, "remifentanil", 1),
    ("remifentanil 0.25 mcg/kg/min, 12 ticks", "Minto", 0, 0.25, "remifentanil", 12),
    ("remifentanil 0.25 mcg/kg/min, 120 ticks", "Minto", 0, 0.25, "remifentanil", 120),
    ("propofol 6 mg/kg/hr, female 71 y, 36 ticks", "Schnider", 7, 6, "propofol", 36),
    ("remifentanil 0.1 mcg/kg/min, female 29 y, 36 ticks", "Minto", 5, 0.1, "remifentanil", 36),
]
FACTORS = {"propofol": PROPOFOL_FACTOR, "remifentanil": REMIFENTANIL_FACTOR}


def hexf(x):
    return float(x).hex()


def literal(x):
    return repr(float(x)) if not isinstance(x, bool) else ("true" if x else "false")


def generate():
    out = ["// Generated by pinned_bits.py from the published equations; do not edit by hand.",
           "// Regenerate: python3 tests/engine/pinned_bits.py > tests/engine/pinned_bits.inc",
           "",
           f"constexpr double kPinnedPropofolFactor = {hexf(PROPOFOL_FACTOR)};  // 1/60",
           f"constexpr double kPinnedRemifentanilFactor = {hexf(REMIFENTANIL_FACTOR)};",
           "",
           "const PinnedPatient kPinnedPatients[] = {"]
    for name, p in PATIENTS:
        age, h, w, male = p
        out.append(f"    {{\"{name}\",")
        out.append(f"     {{{literal(age)}, {literal(h)}, {literal(w)}, {literal(male)}}},")
        lbms = ", ".join(hexf(eq(male, h, w)) for eq in LBM_EQUATIONS)
        out.append(f"     {{{lbms}}},")
        out.append(f"     {hexf(bmi(h, w))},")
        for model in ("Schnider", "Minto"):
            out.append("     {")
            for v in range(3):
                values = ", ".join(hexf(x) for x in model_parameters(model, p, v))
                out.append(f"         {{{values}}},")
            out.append("     },")
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("const PinnedRun kPinnedRuns[] = {")
    for name, model, patient, rate, factor, ticks in RUNS:
        states = run_ticks(model, PATIENTS[patient][1], rate, FACTORS[factor], ticks)
        out.append(f"    {{\"{name}\", DrugModel::{model}, {patient}, {literal(rate)}, "
                   f"{hexf(FACTORS[factor])}, {ticks},")
        out.append("     {")
        for state in states:
            out.append("         {" + ", ".join(hexf(x) for x in state) + "},")
        out.append("     }},")
    out.append("};")
    return "\n".join(out) + "\n"


def check_sensitivity():
    """The table must hold patients whose Hume value a rewrite as water / 0.73 would move."""
    moved = [name for name, (_, h, w, male) in PATIENTS
             if hume_water(male, h, w) / 0.73 != lbm_hume(male, h, w)]
    if len(moved) < 2:
        sys.exit("pinned_bits.py: too few patients tell water*100*(1/73) from water/0.73")


def main():
    check_sensitivity()
    text = generate()
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2], encoding="utf-8") as f:
            if f.read() != text:
                sys.exit(f"{sys.argv[2]} differs from what pinned_bits.py writes; regenerate it")
        return
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
