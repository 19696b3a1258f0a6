// Soft blur of a layer's texture (GLSL ES 1.00). Paired with the standard
// position-texture-colour vertex shader, which passes v_texCoord and v_fragmentColor.
#ifdef GL_ES
precision mediump float;
#endif

varying vec2 v_texCoord;
varying vec4 v_fragmentColor;

uniform sampler2D u_texture;
uniform vec2 resolution;   // size of the blurred node in points
uniform float blurRadius;  // radius in points
uniform float sampleNum;   // samples per axis (odd, at most 15)

void main() {
    vec2 unit = vec2(1.0) / max(resolution, vec2(1.0));
    float r = blurRadius;
    float n = clamp(sampleNum, 1.0, 15.0);
    float mid = floor(n / 2.0);
    vec4 sum = vec4(0.0);
    float count = 0.0;
    for (float i = 0.0; i < 15.0; i += 1.0) {
        if (i >= n) break;
        for (float j = 0.0; j < 15.0; j += 1.0) {
            if (j >= n) break;
            vec2 offset = vec2(i - mid, j - mid) * r * unit;
            sum += texture2D(u_texture, v_texCoord + offset);
            count += 1.0;
        }
    }
    gl_FragColor = (sum / count) * v_fragmentColor;
}
