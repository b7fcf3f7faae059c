#pragma once

// One time step of a pure rotation in spinor form. It turns the spin by the
// same angle, in the same sense, as the rotation stage of rotationStep: by
// theta = -2*pi*|B|*dt about n = B/|B|. The step's matrix is
//   cos(theta/2)*I - i*sin(theta/2)*(nx*sx + ny*sy + nz*sz)
// with sx, sy, sz the Pauli matrices, i.e.
//   X_up'   = (c - i*s*nz)*X_up - (s*ny + i*s*nx)*X_down
//   X_down' = (s*ny - i*s*nx)*X_up + (c + i*s*nz)*X_down,
// written out below in the four stored values, every one formed from the
// spinor the step began with.

#include <cmath>

#include "../constants.h"
#include "../field_sample.h"
#include "spinor.h"

namespace bloch {

// The step's rotation, formed once where a step is both taken and
// differentiated: the half angle h = theta/2, c = cos(h), s = sin(h) and the
// unit axis n.
struct SpinorRotation {
    double h = 0.0, c = 1.0, s = 0.0;
    double nx = 0.0, ny = 0.0, nz = 1.0;
};

inline SpinorRotation spinorRotation(const FieldSample& B, double dt)
{
    const double b = fieldMagnitude(B.bx, B.by, B.bz);
    // Zero-field rule: any unit axis will do with theta = 0 (c = 1, s = 0),
    // and the step returns X as it came in.
    double nx = 0.0, ny = 0.0, nz = 1.0, theta = 0.0;
    if (b != 0.0) {
        nx = B.bx / b;
        ny = B.by / b;
        nz = B.bz / b;
        theta = stepAngle(-kTwoPi, b, dt);
    }
    const double h = theta / 2;
    return {h, std::cos(h), std::sin(h), nx, ny, nz};
}

inline Spinor rotateSpinor(const SpinorRotation& r, const Spinor& X)
{
    const double c = r.c, s = r.s, nx = r.nx, ny = r.ny, nz = r.nz;
    return {c * X.re0 + s * (nz * X.im0 + nx * X.im1 - ny * X.re1),
            c * X.re1 + s * (ny * X.re0 + nx * X.im0 - nz * X.im1),
            c * X.im0 - s * (nz * X.re0 + nx * X.re1 + ny * X.im1),
            c * X.im1 + s * (ny * X.im0 - nx * X.re0 + nz * X.re1)};
}

inline Spinor spinorStep(const Spinor& X, const FieldSample& B, double dt)
{
    return rotateSpinor(spinorRotation(B, dt), X);
}

}  // namespace bloch
