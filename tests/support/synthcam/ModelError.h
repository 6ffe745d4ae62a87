#pragma once

namespace synthcam {

class SyntheticCamera;

// Largest distance between the fitted model's and the true screen point over the camera pixels
// (every nStep-th in both directions) that see the window; inner = only inside the area the
// pattern spans.
double maxModelError(const SyntheticCamera &camera, const double *tp, bool inner, int nStep);

} // namespace synthcam
