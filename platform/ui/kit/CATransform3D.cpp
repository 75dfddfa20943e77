/*
 * Builds, combines and converts 4 x 4 transforms for row vectors, so in a product the left factor
 * acts first. The makers start from the identity that the struct's defaults give and fill in only
 * the cells they change. Translate, Scale and Rotate multiply a new step in front of an existing
 * transform through CATransform3DConcat.
 */
#include "platform/ui/kit/CATransform3D.h"

#include <cmath>

namespace pf {

bool CATransform3DIsIdentity(const CATransform3D& t) {
    return t == CATransform3DIdentity;
}

bool CATransform3DEqualToTransform(const CATransform3D& a, const CATransform3D& b) {
    return a == b;
}

CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz) {
    CATransform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz) {
    CATransform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

CATransform3D CATransform3DMakeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
    double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (len == 0) {
        return CATransform3DIdentity;
    }
    // Scales the axis to length 1, then fills in the axis-angle formula laid out for row vectors.
    // A quarter turn about (0, 0, 1) has c = 0, s = 1 and k = 1, so m12 = 1 and m21 = -1, and the
    // x axis turns onto the y axis.
    double ux = x / len, uy = y / len, uz = z / len;
    double c = std::cos(double(angle)), s = std::sin(double(angle)), k = 1 - c;
    CATransform3D t;
    t.m11 = CGFloat(c + ux * ux * k);
    t.m12 = CGFloat(ux * uy * k + uz * s);
    t.m13 = CGFloat(ux * uz * k - uy * s);
    t.m21 = CGFloat(uy * ux * k - uz * s);
    t.m22 = CGFloat(c + uy * uy * k);
    t.m23 = CGFloat(uy * uz * k + ux * s);
    t.m31 = CGFloat(uz * ux * k + uy * s);
    t.m32 = CGFloat(uz * uy * k - ux * s);
    t.m33 = CGFloat(c + uz * uz * k);
    return t;
}

CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b) {
    // Reads each struct as 16 values in a row, so the fields must stay declared row by row from
    // m11 to m44, with nothing between them.
    const CGFloat* pa = &a.m11;
    const CGFloat* pb = &b.m11;
    CATransform3D r;
    CGFloat* pr = &r.m11;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += double(pa[i * 4 + k]) * double(pb[k * 4 + j]);
            }
            pr[i * 4 + j] = CGFloat(sum);
        }
    }
    return r;
}

CATransform3D CATransform3DTranslate(const CATransform3D& t, CGFloat tx, CGFloat ty, CGFloat tz) {
    // The new step acts before t: a translation by 10 put on a scale of 2 moves the origin to 20.
    return CATransform3DConcat(CATransform3DMakeTranslation(tx, ty, tz), t);
}

CATransform3D CATransform3DScale(const CATransform3D& t, CGFloat sx, CGFloat sy, CGFloat sz) {
    return CATransform3DConcat(CATransform3DMakeScale(sx, sy, sz), t);
}

CATransform3D CATransform3DRotate(const CATransform3D& t, CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
    return CATransform3DConcat(CATransform3DMakeRotation(angle, x, y, z), t);
}

CATransform3D CATransform3DMakeAffineTransform(const CGAffineTransform& a) {
    CATransform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

bool CATransform3DIsAffine(const CATransform3D& t) {
    // Compares exactly, so a scale in z alone (m33 other than 1) already makes the answer false.
    return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1 &&
           t.m34 == 0 && t.m43 == 0 && t.m44 == 1;
}

CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t) {
    return CGAffineTransform{t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

} // namespace pf
