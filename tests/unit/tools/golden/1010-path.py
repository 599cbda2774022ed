#!/usr/bin/env python3
"""The supply path examples (1010-*.json) redone by hand, formula by formula.

Every formula is evaluated at 20 significant digits, rounding half-up, each
operation rounded on its own; every number written into a formula is read
through a double (its shortest round-trip text), as the program's evaluator
reads it. Powers are computed at 60 digits and rounded. Run it and compare
with the "state" members of the examples: python3 1010-path.py
"""
import json
import os
from decimal import Decimal as D, Context, ROUND_HALF_UP, localcontext

CTX = Context(prec=20, rounding=ROUND_HALF_UP)
WIDE = Context(prec=60, rounding=ROUND_HALF_UP)
PI = CTX.plus(D("3.14159265358979323846"))
MPA2M = "101.972"
HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "..", "..", "data", "reference")


def rd(text):
    """A number as a formula reads it: through a double."""
    return D(repr(float(text)))


def add(a, b): return CTX.add(a, b)
def sub(a, b): return CTX.subtract(a, b)
def mul(a, b): return CTX.multiply(a, b)
def div(a, b): return CTX.divide(a, b)


def pw(a, b):
    with localcontext(WIDE):
        return CTX.plus(WIDE.power(a, b))


def txt(d):
    """The evaluator's text of a result: plain unless the exponent is far out."""
    d = d.normalize(CTX) if d != 0 else D(0)
    exp = d.adjusted()
    if exp <= -7 or exp >= 21:
        m = format(d, "e")
        return m.replace("e-0", "e-").replace("e+0", "e+")
    return format(d, "f")


def interpolate(points, x):
    pts = sorted((rd(a), rd(b)) for a, b in points)
    x = D(x)
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        if x0 <= x <= x1:
            break
    else:
        (x0, y0), (x1, y1) = (pts[0], pts[1]) if x < pts[0][0] else (pts[-2], pts[-1])
    for xi, yi in pts:
        if xi == x:
            return yi
    return add(y0, div(mul(sub(x, x0), sub(y1, y0)), sub(x1, x0)))


def pipe(pid):
    for row in json.load(open(os.path.join(DATA, "pipe.json"))):
        if row[0] == pid:
            return row
    raise KeyError(pid)


def velocity_rule_101(d, v):
    d = float(d)
    limit = "1.0" if 15 <= d <= 20 else "1.2" if 25 <= d <= 40 else "1.5" if 50 <= d <= 70 else "1.8"
    return v <= D(limit)


def pick(row, q_m3s):
    for dn, dj in zip(row[5].split("|"), row[6].split("|")):
        # flow/(pi()*((dj/1000/2)**2))
        r = div(div(rd(dj), D(1000)), D(2))
        v = div(rd(q_m3s), mul(PI, pw(r, D(2))))
        if velocity_rule_101(dn, v):
            return dn, dj, v
    raise ValueError("no diameter")


def head_loss(c, q_m3s, dj, length, local):
    u = div(rd(dj), D(1000))
    i = mul(mul(mul(D(105), pw(rd(c), D("-1.85"))), pw(rd(txt(u)), D("-4.87"))), pw(rd(q_m3s), D("1.85")))
    unit = div(rd(txt(i)), D(1000))
    along = mul(rd(txt(unit)), rd(length))
    localloss = div(mul(rd(txt(along)), rd(local)), D(100))
    total = add(rd(txt(along)), rd(txt(localloss)))
    return unit, total


def kpa(mpa): return mul(rd(mpa), D(1000))
def mh2o_of_mpa(mpa): return mul(rd(mpa), rd(MPA2M))


def run(ex):
    row = pipe(ex["pipe"])
    c = row[9]
    out = {}
    ac = None
    if ex["method"] == 1:
        u0ac = [(r[1], r[2]) for r in json.load(open(os.path.join(DATA, "U0_ac.json")))]
        ac = interpolate(u0ac, ex["U0"])
        out["S_对应于Uo的系数ac"] = txt(ac)
    total = D(0)
    for n, (name, length, ng) in enumerate(ex["segments"], 1):
        if ex["method"] == 1:
            # 100*(1+ac*(Ng-1)**0.49)/Ng**0.5 ; 0.2*U/100*Ng
            u = div(mul(D(100), add(D(1), mul(rd(txt(ac)), pw(sub(rd(ng), D(1)), D("0.49"))))), pw(rd(ng), D("0.5")))
            q = mul(div(mul(D("0.2"), rd(txt(u))), D(100)), rd(ng))
            out[f"S_同时出流概率U_百分之{n}"] = txt(u)
        else:
            alpha, largest = ex["alpha"], ex["largest"]
            rated = mul(D("0.2"), rd(ng))
            q1 = mul(mul(D("0.2"), rd(alpha)), pw(rd(ng), D("0.5")))
            q2 = add(rd(txt(q1)), D("1.2")) if ex["valve"] else q1
            q = rated if q2 > rated else q2
            if q < D(largest):
                q = D(largest)
        m3s = div(rd(txt(q)), D(1000))
        ls = mul(rd(txt(m3s)), D(1000))
        dn, dj, v = pick(row, txt(m3s))
        unit, seg = head_loss(c, txt(m3s), dj, length, ex["local"])
        total = add(rd(txt(total)), rd(txt(seg)))
        out[f"S_设计秒流量_ls{n}"] = txt(ls)
        out[f"S_管径_mm{n}"] = dn
        out[f"S_流速_ms{n}"] = txt(v)
        out[f"S_单位长度水头损失_kpam{n}"] = txt(kpa(txt(unit)))
        out[f"S_管段水头损失_kpa{n}"] = txt(kpa(txt(seg)))
        out[f"S_累计水头损失_kpa{n}"] = txt(kpa(txt(total)))
    h2 = mh2o_of_mpa(txt(total))
    out["S_管路总水头损失_mh2o"] = txt(h2)

    def typed(value, unit):
        if unit == "mH2O":
            return rd(value)
        mpa = div(rd(value), D(1000)) if unit == "KPa" else rd(value)
        return mh2o_of_mpa(txt(mpa))

    h3 = typed(*ex["meter"])
    h4 = typed(*ex["outlet"])
    out["S_水表水头损失_mh2o"] = txt(h3) if ex["meter"][1] != "mH2O" else ex["meter"][0]
    out["S_最不利点工作压力_mh2o"] = txt(h4) if ex["outlet"][1] != "mH2O" else ex["outlet"][0]
    h = add(add(add(rd(ex["H1"]), rd(txt(h2))), rd(txt(h3))), rd(txt(h4)))
    out["S_起点所需压力_mh2o"] = txt(h)
    mpa = div(rd(txt(h)), rd(MPA2M))
    out["S_起点所需压力_mpa"] = txt(mpa)
    out["S_起点所需压力_kpa"] = txt(mul(rd(txt(mpa)), D(1000)))
    return out


EXAMPLES = {
    "1010-dwellings-three-segments": {
        "method": 1, "U0": "2.5", "pipe": 1, "local": "30", "H1": "15",
        "meter": ("0.01", "MPa"), "outlet": ("0.10", "MPa"),
        "segments": [("1-2", "3", "4"), ("2-3", "3", "8"), ("3-4", "12.5", "40")],
    },
    "1010-public-flush-valves": {
        "method": 2, "alpha": "2.5", "largest": "1.2", "valve": True, "pipe": 1, "local": "25", "H1": "9.6",
        "meter": ("30", "KPa"), "outlet": ("10", "mH2O"),
        "segments": [("A-B", "2.4", "6"), ("B-C", "6", "30"), ("C-D", "18", "120")],
    },
}

if __name__ == "__main__":
    for name, ex in EXAMPLES.items():
        print(name)
        for k, v in run(ex).items():
            print(f'  "{k}": "{v}",')
