#pragma once
// Unevaluated sums of two doubles, about 106 bits. The algorithms and their
// relative error bounds (u = 2^-53) are those proven by Joldes, Muller and
// Popescu, "Tight and rigorous error bounds for basic building blocks of
// double-word arithmetic" (2017). Products are split the Dekker way so that no
// hardware FMA is assumed; the file that uses this must be compiled with
// -ffp-contract=off, or the compiler may fuse and break the exact steps.
namespace aq::dd {

struct DD {
    double hi = 0;
    double lo = 0;
};

// a + b exactly, for |a| >= |b| or a == 0.
inline DD fastTwoSum(double a, double b) {
    double s = a + b;
    return {s, b - (s - a)};
}

// a + b exactly.
inline DD twoSum(double a, double b) {
    double s = a + b;
    double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a * b exactly (Dekker), for products well inside the exponent range.
inline DD twoProd(double a, double b) {
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    double p = a * b;
    double ta = kSplit * a, tb = kSplit * b;
    double ah = ta - (ta - a), al = a - ah;
    double bh = tb - (tb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// Relative error at most 3u^2 + 13u^3.
inline DD add(DD x, DD y) {
    DD s = twoSum(x.hi, y.hi);
    DD t = twoSum(x.lo, y.lo);
    DD v = fastTwoSum(s.hi, s.lo + t.hi);
    return fastTwoSum(v.hi, t.lo + v.lo);
}

// Relative error at most 1.5u^2 + 4u^3.
inline DD mul(DD x, double y) {
    DD c = twoProd(x.hi, y);
    DD t = fastTwoSum(c.hi, x.lo * y);
    return fastTwoSum(t.hi, t.lo + c.lo);
}

// Relative error at most 7u^2.
inline DD mul(DD x, DD y) {
    DD c = twoProd(x.hi, y.hi);
    double cl = c.lo + (x.hi * y.lo + x.lo * y.hi);
    return fastTwoSum(c.hi, cl);
}

inline DD neg(DD x) { return {-x.hi, -x.lo}; }

}  // namespace aq::dd
