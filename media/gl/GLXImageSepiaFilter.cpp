/*
 * Fills the inherited colour matrix with one set of luminance weights, scaled by 1.2, 1.0 and 0.8.
 */
#include "media/gl/GLXImageSepiaFilter.h"

GLXImageSepiaFilter::GLXImageSepiaFilter() : GLXImageColorMatrixFilter() {
    setColorMatrix(mat4x4{{{0.3588f, 0.7044f, 0.1368f, 0.0f},
                           {0.2990f, 0.5870f, 0.1140f, 0.0f},
                           {0.2392f, 0.4696f, 0.0912f, 0.0f},
                           {0.0f, 0.0f, 0.0f, 1.0f}}});
    setIntensity(1.0f);
}
