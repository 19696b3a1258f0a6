// Every visible texel becomes pure red or pure blue (0 or 255 per uniform),
// keeping the texel's alpha, so two sprites drawn additively show where they overlap.
#ifdef GL_ES
precision mediump float;
#endif

varying vec2 v_texCoord;
varying vec4 v_fragmentColor;

uniform sampler2D u_texture;
uniform int u_color_red;
uniform int u_color_blue;

void main() {
    float a = texture2D(u_texture, v_texCoord).a;
    float red = float(u_color_red) / 255.0;
    float blue = float(u_color_blue) / 255.0;
    // Premultiplied output: colour scaled by alpha.
    gl_FragColor = vec4(red * a, 0.0, blue * a, a);
}
