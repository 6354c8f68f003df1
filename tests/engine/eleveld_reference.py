#!/usr/bin/env python3
"""Writes eleveld_reference.inc: Eleveld parameters and Eleveld model runs, as hex floats.

An oracle apart from the C++ code: the models are written out again from the published
equations (Eleveld et al., Br J Anaesth 2018;120:942-959 for propofol, Anesthesiology
2017;126:1005-1018 for remifentanil, with the Al-Sallami fat-free mass in the rounded form the
models were fitted with), and each 5-second tick again as five classical Runge-Kutta steps of
one second over three compartments and an effect site of V1/10000, the bolus added to C1 at the
start of its tick. Standard library only.

    python3 tests/engine/eleveld_reference.py > tests/engine/eleveld_reference.inc
    python3 tests/engine/eleveld_reference.py --check tests/engine/eleveld_reference.inc
"""

import math
import sys

# ---- Fat-free mass (Al-Sallami), heights in metres ----


def fat_free_mass(male, h, w, age):
    h2 = h * h
    if male:
        maturation = 0.88 + (1 - 0.88) / (1 + (age / 13.4) ** -12.7)
        return maturation * 42.92 * h2 * w / (30.93 * h2 + w)
    maturation = 1.11 + (1 - 1.11) / (1 + (age / 7.1) ** -1.1)
    return maturation * 37.99 * h2 * w / (35.98 * h2 + w)


def sigmoid(x, e50, gamma):
    return x**gamma / (x**gamma + e50**gamma)


# ---- Eleveld propofol: V1, V2, V3, CL, Q2, Q3, ke0 ----

P = {1: 1.837860, 2: 3.238730, 3: 5.608800, 4: 0.5819830, 5: 0.5596720, 6: 0.1030460,
     8: 3.744220, 9: 2.203300, 10: -0.01563300, 11: -0.002857090, 12: 3.513130,
     13: -0.01381660, 14: 4.223570, 15: 0.7420430, 16: 0.2656420, 17: 0.3498850,
     18: -0.3849270}


def eleveld_propofol(male, age, h, w, opioids, venous):
    e = math.exp
    ven = 1 if venous else 0
    pma = age * 52 + 40
    pma_ref = (35 + 40 / 52) * 52
    ffm_ref = fat_free_mass(True, 1.7, 70, 35)
    f_cl = sigmoid(pma, e(P[8]), e(P[9])) / sigmoid(pma_ref, e(P[8]), e(P[9]))
    m_q3 = pma / (pma + e(P[14]))
    f_q3 = m_q3 / ((35 * 52 + 40) / (35 * 52 + 40 + e(P[14])))
    c_v1 = w / (w + e(P[12]))
    r_v1 = 70 / (70 + e(P[12]))
    v1 = e(P[1]) * (c_v1 / r_v1) * (1 + ven * (1 - c_v1) * e(P[17]))
    v2 = e(P[2]) * (w / 70) * e(P[10] * (age - 35))
    v3 = e(P[3]) * (fat_free_mass(male, h, w, age) / ffm_ref) * (e(P[13] * age) if opioids else 1)
    cl = e(P[4] if male else P[15]) * (w / 70) ** 0.75 * f_cl * (e(P[11] * age) if opioids else 1)
    q2 = e(P[5] + ven * P[18]) * (v2 / e(P[2])) ** 0.75 * (1 + e(P[16]) * (1 - m_q3))
    q3 = e(P[6]) * (v3 / e(P[3])) ** 0.75 * f_q3
    ke0 = (1.24 if venous else 0.146) * (w / 70) ** -0.25
    return (v1, v2, v3, cl, q2, q3, ke0)


# ---- Eleveld remifentanil ----

R = {1: 1.759110, 2: 2.177170, 3: 1.614450, 4: 0.946257, 5: 0.540315, 6: -2.083880,
     7: 2.878980, 8: -0.00554481, 9: -0.00326985, 10: -0.0315135, 11: 0.4704050,
     12: -0.0260496}


def eleveld_remifentanil(male, age, h, w):
    e = math.exp
    size = fat_free_mass(male, h, w, age) / (42.92 * 1.7**2 * 70 / (30.93 * 1.7**2 + 70))
    k_mat = (w * w / (w * w + R[7] * R[7])) / (70 * 70 / (70 * 70 + R[7] * R[7]))
    k_sex = 1 if male else 1 + R[11] * sigmoid(age, 12, 6) * (1 - sigmoid(age, 45, 6))
    kv1 = e(R[8] * (age - 35))
    kv2 = e(R[9] * (age - 35))
    kv3 = e(R[10] * (age - 35))
    v1 = e(R[1]) * size * kv1
    v2 = e(R[2]) * size * kv2 * k_sex
    v3 = e(R[3]) * size * kv3 * e(R[12] * (w - 70))
    cl = e(R[4]) * size**0.75 * kv2 * k_sex * k_mat
    q2 = e(R[5]) * (v2 / e(R[2])) ** 0.75 * kv1 * k_sex
    q3 = e(R[6]) * (v3 / e(R[3])) ** 0.75 * kv1
    ke0 = 1.09 * e(-0.0289 * (age - 35))
    return (v1, v2, v3, cl, q2, q3, ke0)


def parameters(case):
    model, male, age, h, w, opioids, venous = case
    if model == "propofol":
        return eleveld_propofol(male, age, h, w, opioids, venous)
    return eleveld_remifentanil(male, age, h, w)


# ---- One tick: three compartments and an effect site, five RK4 steps of one second ----


def derivatives(p, s):
    """p: input rate (mass/min), V1, Ve, V2, V3 and the rate constants."""
    rate, v1, ve, v2, v3, k10, k12, k13, k21, k31, k1e, ke0 = p
    c1, c2, c3, ce = s[1], s[2], s[3], s[4]
    return [0.0,
            rate / v1 - k10 * c1 - k12 * c1 - k13 * c1 - k1e * c1
            + k31 * c3 * v3 / v1 + k21 * c2 * v2 / v1 + ke0 * ce * ve / v1,
            k12 * c1 * v1 / v2 - k21 * c2,
            k13 * c1 * v1 / v3 - k31 * c3,
            k1e * c1 * v1 / ve - ke0 * ce]


def tick(model, w, rate, per_minute_factor, bolus_per_kg, y):
    v1, v2, v3, cl, q2, q3, ke0 = model
    k10, k12, k13, k21, k31 = cl / v1, q2 / v1, q3 / v1, q2 / v2, q3 / v3
    ve = v1 * 0.0001
    p = (rate * w * per_minute_factor, v1, ve, v1 * k12 / k21, v1 * k13 / k31,
         k10, k12, k13, k21, k31, ke0 * ve / v1, ke0)
    y = list(y)
    if bolus_per_kg != 0:
        y[1] = y[1] + bolus_per_kg * w / v1
    h = (1 / 12 - 0) / 5
    for _ in range(5):
        k1 = [x * h for x in derivatives(p, y)]
        trial = [y[0] + h * 0.5] + [0.5 * k1[i] + y[i] for i in range(1, 5)]
        k2 = [x * h for x in derivatives(p, trial)]
        trial = [trial[0]] + [0.5 * k2[i] + y[i] for i in range(1, 5)]
        k3 = [x * h for x in derivatives(p, trial)]
        trial = [y[0] + h] + [y[i] + k3[i] for i in range(1, 5)]
        k4 = [x * h for x in derivatives(p, trial)]
        y = [y[0] + h] + [y[i] + (((2 * k2[i] + k1[i]) + 2 * k3[i]) + k4[i]) * (1 / 6)
                          for i in range(1, 5)]
    return y


def run(case, per_minute_factor, events, report_ticks):
    """events: {tick: (rate or None, bolus per kg)}, acting at the start of that tick."""
    model = parameters(case)
    w = case[4]
    y = [0.0] * 5
    rate = 0.0
    rows = []
    for k in range(1, max(report_ticks) + 1):
        new_rate, bolus = events.get(k, (None, 0.0))
        if new_rate is not None:
            rate = new_rate
        y = tick(model, w, rate, per_minute_factor, bolus, y)
        if k in report_ticks:
            rows.append((k, y[1], y[4]))
    return rows


# ---- The tables ----

# (model, male, age, height, weight, opioids, venous); opioids and venous for propofol only.
PARAMETER_CASES = [
    ("propofol", True, 50, 1.71, 70, True, False),
    ("propofol", False, 50, 1.60, 55, True, False),
    ("propofol", True, 35, 1.70, 70, False, True),
    ("propofol", False, 0.5, 0.68, 7.5, False, False),
    ("propofol", True, 4, 1.02, 16, True, True),
    ("propofol", False, 12, 1.52, 41, False, True),
    ("propofol", True, 88, 1.68, 62, True, False),
    ("propofol", False, 45, 1.62, 160, False, False),
    ("propofol", True, 30, 1.95, 210, True, True),
    ("remifentanil", True, 50, 1.71, 70, False, False),
    ("remifentanil", False, 50, 1.71, 70, False, False),
    ("remifentanil", False, 0.25, 0.6, 6, False, False),
    ("remifentanil", True, 3, 0.95, 14, False, False),
    ("remifentanil", False, 14, 1.6, 50, False, False),
    ("remifentanil", False, 30, 1.65, 62, False, False),
    ("remifentanil", True, 30, 1.80, 140, False, False),
    ("remifentanil", False, 82, 1.55, 48, False, False),
    ("remifentanil", True, 95, 1.72, 230, False, False),
]

# (name, parameter case, per-minute factor, events, reported ticks)
PROPOFOL = 1 / 60
REMIFENTANIL = 1.0
RUN_CASES = [
    ("propofol male 50 y: 2 mg/kg bolus, then 10 mg/kg/hr",
     ("propofol", True, 50, 1.71, 70, True, False), PROPOFOL,
     {1: (10.0, 2.0)}, [1, 12, 120, 360]),
    ("propofol female 5 y venous, no opioids: 3 mg/kg, 12 mg/kg/hr, stop at 5 min",
     ("propofol", False, 5, 1.10, 18, False, True), PROPOFOL,
     {1: (12.0, 3.0), 61: (0.0, 0.0)}, [1, 60, 61, 180]),
    ("propofol male 85 y 130 kg arterial, no opioids: 5 mg/kg/hr, 0.5 mg/kg at 2 min",
     ("propofol", True, 85, 1.65, 130, False, False), PROPOFOL,
     {1: (5.0, 0.0), 25: (None, 0.5)}, [24, 25, 240]),
    ("propofol boluses alone: 1 mg/kg, again at 1 min",
     ("propofol", False, 30, 1.68, 60, True, False), PROPOFOL,
     {1: (None, 1.0), 13: (None, 1.0)}, [1, 12, 13, 60]),
    ("remifentanil male 40 y: 0.25 mcg/kg/min, 1 mcg/kg at 1 min",
     ("remifentanil", True, 40, 1.75, 70, False, False), REMIFENTANIL,
     {1: (0.25, 0.0), 13: (None, 1.0)}, [12, 13, 120]),
    ("remifentanil female 30 y: 0.1 then 0.3 mcg/kg/min",
     ("remifentanil", False, 30, 1.65, 62, False, False), REMIFENTANIL,
     {1: (0.1, 0.0), 37: (0.3, 0.0)}, [36, 37, 240]),
    ("remifentanil 2 y: 2 mcg/kg alone",
     ("remifentanil", True, 2, 0.86, 12, False, False), REMIFENTANIL,
     {1: (None, 2.0)}, [1, 6, 60]),
]


def cpp_bool(b):
    return "true" if b else "false"


def model_name(model):
    return "DrugModel::EleveldPropofol" if model == "propofol" else "DrugModel::EleveldRemifentanil"


def describe(case):
    model, male, age, h, w, opioids, venous = case
    text = f"{model} {'male' if male else 'female'} {age} y {h} m {w} kg"
    if model == "propofol":
        text += (", opioids" if opioids else ", no opioids") + (", venous" if venous else ", arterial")
    return text


def cpp_case(case):
    model, male, age, h, w, opioids, venous = case
    return (f"{model_name(model)}, {{{float(age)!r}, {float(h)!r}, {float(w)!r}, {cpp_bool(male)}}}, "
            f"{cpp_bool(opioids)}, {cpp_bool(venous)}")


def write(out):
    out.write("// Generated by eleveld_reference.py from the published equations; do not edit by hand.\n")
    out.write("// Regenerate: python3 tests/engine/eleveld_reference.py > tests/engine/eleveld_reference.inc\n\n")
    out.write("// V1, V2, V3, CL1, CL2, CL3, ke0\n")
    out.write("const ReferenceParameters kReferenceParameters[] = {\n")
    for case in PARAMETER_CASES:
        values = ", ".join(x.hex() for x in parameters(case))
        out.write(f"    {{\"{describe(case)}\",\n     {cpp_case(case)},\n     {{{values}}}}},\n")
    out.write("};\n\n")
    out.write("const ReferenceRun kReferenceRuns[] = {\n")
    for name, case, factor, events, ticks in RUN_CASES:
        out.write(f"    {{\"{name}\",\n     {cpp_case(case)}, {factor.hex()},\n     {{")
        out.write(", ".join(f"{{{k}, {cpp_bool(r is not None)}, {(r or 0.0)!r}, {b!r}}}"
                            for k, (r, b) in sorted(events.items())))
        out.write("},\n     {")
        out.write(",\n      ".join(f"{{{k}, {c1.hex()}, {ce.hex()}}}"
                                   for k, c1, ce in run(case, factor, events, ticks)))
        out.write("}},\n")
    out.write("};\n")


def main(argv):
    import io
    text = io.StringIO()
    write(text)
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], encoding="utf-8") as f:
            if f.read() != text.getvalue():
                sys.stderr.write(f"{argv[2]} is not what eleveld_reference.py writes; regenerate it\n")
                return 1
        return 0
    if len(argv) != 1:
        sys.stderr.write("usage: eleveld_reference.py [--check FILE]\n")
        return 2
    sys.stdout.write(text.getvalue())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
