#pragma once

namespace bloch {

// A magnetisation (Mx, My, Mz) or a position (x, y, z).
struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

}  // namespace bloch
