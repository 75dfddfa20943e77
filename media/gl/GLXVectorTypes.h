#pragma once

// Small values handed to shader uniforms: colours and a 4 x 4 matrix kept as four rows.
struct vec3 {
    float r = 0, g = 0, b = 0;
};

struct vec4 {
    float r = 0, g = 0, b = 0, a = 0;
};

struct mat4x4 {
    vec4 v[4];
};
