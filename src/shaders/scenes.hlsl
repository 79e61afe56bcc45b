
// Written in full by the add-on every frame: 35 registers, 560 bytes, no padding.
cbuffer Scene : register(b0)
{
    float4 screen;     // width and height in pixels, clock in seconds, current mode
    float4 audio;      // bass, mids, treble, transient
    float4 transition; // previous mode, fade progress, left and top of the drawing area
    float4 memory[32]; // bass, mids, treble, transient; entry 0 is the newest
};

Texture2D emblem : register(t0);
SamplerState emblemSampler : register(s0);

static const float3 rose = float3(0.94, 0.69, 0.78);
static const float3 mint = float3(0.63, 0.87, 0.80);
static const float3 lavender = float3(0.76, 0.74, 0.96);
static const float3 red = float3(0.86, 0.20, 0.27);
static const float3 silver = float3(0.66, 0.73, 0.82);

float2 rotate(float2 p, float angle)
{
    float s = sin(angle);
    float c = cos(angle);
    return float2(c * p.x - s * p.y, s * p.x + c * p.y);
}

// p turned by the angle of the unit vector u = (cos, sin): the product of two complex numbers.
float2 turn(float2 p, float2 u)
{
    return float2(u.x * p.x - u.y * p.y, u.y * p.x + u.x * p.y);
}

// The angle of v around the origin; 0 at the origin itself, where atan2 is undefined (one compiler
// gives NaN there, which an 8-bit target shows as black, another 3/4 pi).
float angle(float2 v)
{
    return (v.x == 0.0 && v.y == 0.0) ? 0.0 : atan2(v.y, v.x);
}

// Gaussian band whose width stays the same number of pixels whatever the area's height.
float light(float offset, float pixels)
{
    // offset / w with w = pixels / height: a product, so that a constant width costs no division.
    float x = offset * max(screen.y, 1.0) * (1.0 / pixels);
    return exp(-x * x);
}

float3 base(float2 p)
{
    return float3(0.012, 0.018, 0.032) + float3(0.014, 0.018, 0.025) * exp(-2.5 * dot(p, p));
}

// The icon's lettering in a box 2 * halfWidth wide and 0.34 * halfWidth tall around the origin.
float3 wordmark(float2 p, float halfWidth, float intensity)
{
    float2 uv = float2(p.x / (2.0 * halfWidth) + 0.5, p.y / (0.34 * halfWidth) + 0.5);
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)
        return float3(0.0, 0.0, 0.0);
    // The window of the icon that holds its lettering; v grows downwards like y.
    float2 window = float2(0.135 + 0.73 * uv.x, 0.765 + 0.122 * uv.y);
    float3 texel = emblem.SampleLevel(emblemSampler, window, 0).rgb;
    float mask = smoothstep(0.16, 0.65, max(texel.r, max(texel.g, texel.b)));
    return texel * mask * intensity;
}

float3 resonance(float2 p)
{
    float t = screen.z;
    float bass = audio.x, mids = audio.y, treble = audio.z, transient = audio.w;
    float r = length(p);
    float a = angle(p);
    float opening = 0.025 * bass + 0.018 * transient;
    float3 c = base(p);
    c += red * 0.09 * exp(-r * r * 12.0) * (bass + 0.15);
    [unroll] for (int i = 0; i < 6; ++i)
    {
        float f = (float)i;
        float radius = 0.17 + f * 0.029 + opening * (f * 0.35 + 1.0);
        float rot = t * (0.025 + f * 0.004) * ((i % 2 == 0) ? 1.0 : -1.0);
        float arc = smoothstep(0.12, 0.28, abs(sin(a * 1.5 + rot + f * 0.8)));
        float radial = r - radius;
        c += lerp(silver, red, f / 7.0) * arc * (light(radial, 2.8) * 0.42 + light(radial, 11.0) * 0.08);
        // The 24th power by squaring: x^8 * x^16, five products instead of a logarithm and an exponential.
        float g2 = saturate(cos((a + rot) * 12.0));
        g2 *= g2;
        float g8 = g2 * g2;
        g8 *= g8;
        float gates = g8 * g8 * g8;
        c += red * light(radial, 5.0) * gates * (0.16 + 0.6 * treble);
    }
    float surface = saturate(1.0 - r / 0.165);
    c += silver * 0.045 * surface * (0.7 + 0.3 * sin(a * 3.0 + t * 0.15));
    c += wordmark(p, 0.135, 0.34 + mids * 0.25);
    // A front that restarts every 1 / 0.13 s and only shows with a transient.
    float pressure = frac(t * 0.13);
    c += rose * light(r - (0.25 + pressure * 0.20), 8.0) * transient * (1.0 - pressure) * 0.22;
    return c;
}

float3 liquid(float2 p)
{
    float t = screen.z;
    float bass = audio.x, mids = audio.y, treble = audio.z, transient = audio.w;
    // Both offsets are taken from the undistorted point.
    float2 q;
    q.x = p.x + 0.015 * bass * sin(p.y * 15.0 + t * 0.55);
    q.y = p.y + 0.020 * mids * sin(p.x * 10.0 - t * 0.35) + 0.005 * treble * sin(p.x * 37.0 + t);
    float radius = length(float2(q.x * 0.77, q.y * 1.25));
    float edge = 0.28 + 0.016 * sin(angle(q) * 3.0 + t * 0.16) * bass;
    float body = 1.0 - smoothstep(edge - 0.025, edge + 0.015, radius);
    float glint = 0.5 + 0.5 * sin(q.x * 11.0 + q.y * 8.0 + t * 0.20 + mids);
    float3 c = base(p) + body * lerp(float3(0.025, 0.031, 0.045), silver * 0.16, glint * glint);
    c += lerp(red, lavender, saturate(q.x + 0.5)) * light(radius - edge, 7.0) * (0.22 + 0.2 * treble);
    c += mint * light(radius - edge + 0.012, 12.0) * 0.035;
    // Drawn on the distorted point so that the lettering ripples with the body.
    c += wordmark(q, 0.31, 0.50 + glint * 0.22);
    [unroll] for (int i = 0; i < 7; ++i)
    {
        float f = (float)i;
        float a = f * 2.4 + t * 0.06;
        float orbit = 0.30 + 0.045 * bass * sin(f + t * 0.3);
        float2 pos = float2(cos(a) * orbit * 1.22, sin(a) * orbit * 0.65);
        float d = length(p - pos);
        c += lerp(silver, rose, frac(f * 0.37)) * light(d, 3.5 + treble * 3.0) * transient * 0.18;
    }
    return c;
}

float3 archive(float2 p)
{
    float3 c = base(p);
    // Oldest contour first: the smallest, faintest and most silver, at the lower right.
    [unroll] for (int i = 23; i >= 0; --i)
    {
        float f = (float)i;
        float depth = f / 24.0;
        float scale = 1.0 - depth * 0.65;
        float2 centre = float2(-0.15 + depth * 0.37, -0.12 + depth * 0.34);
        // The contour lives in q = (p - centre) / scale, stretched to e = (q.x, 1.7 q.y); e is
        // taken here times scale, which leaves its direction alone and makes |e| * scale one length.
        float2 e = (p - centre) * float2(1.0, 1.7);
        float r = length(e);
        // The contour's angle a enters as sin 3a, cos 7a and sin 15a only: powers of the unit
        // vector (cos a, sin a), with a = 0 at the origin as angle() has it. The same values as
        // the sines of multiples of angle(e), for a fraction of the work.
        float2 u = r > 0.0 ? e / r : float2(1.0, 0.0);
        float2 u3 = turn(turn(u, u), u);
        float2 u7 = turn(turn(u3, u3), u);
        float2 u14 = turn(u7, u7);
        float sin15 = u14.y * u.x + u14.x * u.y;
        float4 level = memory[i];
        float contour = 0.33 + level.x * 0.045 * u3.y + level.y * 0.025 * u7.x + level.z * 0.012 * sin15;
        float fade = pow(1.0 - depth, 0.8);
        float3 tone = lerp(red, silver, depth);
        c += light(r - contour * scale, 2.5 + depth * 2.0) * (tone * (fade * (0.19 + 0.17 * level.x)));
    }
    c += wordmark(p - float2(-0.15, -0.12), 0.215, 0.44);
    return c;
}

float3 weave(float2 p)
{
    float t = screen.z;
    float bass = audio.x, mids = audio.y, treble = audio.z;
    float unfold = 0.3 + 0.7 * mids;
    float3 c = base(p);
    float window = exp(-pow(abs(p.x) / 0.47, 6.0));
    // The phases of wave and pulse grow by 0.35 and 0.6 from strand to strand: (cos, sin) of the
    // first strand's phases, then a fixed turn per strand, in place of two sines per strand.
    float wavePhase = p.x * 10.0 + t * 0.25;
    float pulsePhase = p.x * 7.0 - t * (0.45 + treble);
    float2 waveTurn = float2(cos(wavePhase), sin(wavePhase));
    float2 pulseTurn = float2(cos(pulsePhase), sin(pulsePhase));
    [unroll] for (int i = 0; i < 12; ++i)
    {
        float f = (float)i;
        float o = (f - 5.5) * 0.008;
        float wave = 0.026 * waveTurn.y * bass;
        float y1 = p.x * 0.48 * unfold + o + wave;
        float y2 = -p.x * 0.48 * unfold + o - wave;
        int k = i % 3;
        float3 colour = (k == 0) ? rose : ((k == 1) ? mint : lavender);
        float pulse = 0.6 + 0.4 * pulseTurn.y;
        c += colour * (light(p.y - y1, 2.8) + light(p.y - y2, 2.8)) * window * pulse * 0.09;
        waveTurn = turn(waveTurn, float2(cos(0.35), sin(0.35)));
        pulseTurn = turn(pulseTurn, float2(cos(0.6), sin(0.6)));
    }
    float visibility = 0.32 + 0.12 * sin(t * 0.17) + mids * 0.15;
    c += wordmark(p, 0.34, visibility);
    return c;
}

float3 eclipse(float2 p)
{
    float t = screen.z;
    float bass = audio.x, mids = audio.y, treble = audio.z;
    float2 centre = float2(0.018 * sin(t * 0.08), 0.012 * cos(t * 0.07));
    float r = length(p - centre);
    float a = angle(p - centre);
    float radius = 0.265;
    float aperture = 0.008 + 0.020 * bass;
    float3 c = base(p);
    c += lerp(red, rose, saturate(sin(a + t * 0.06) * 0.5 + 0.5)) * (light(r - radius, 18.0 + bass * 24.0) * 0.23);
    float2 rear = centre + float2(aperture * 1.2, -aperture * 0.5);
    c += silver * light(length(p - rear) - radius, 4.0) * (0.18 + 0.20 * mids);
    // Inside the disk its dark face replaces everything drawn so far.
    float disk = 1.0 - smoothstep(radius - 0.003, radius + 0.003, r);
    c = lerp(c, float3(0.018, 0.022, 0.030) + silver * 0.025 * (0.5 + 0.5 * cos(a)), disk);
    c += red * light(r - radius, 3.0) * (0.17 + 0.12 * treble);
    [unroll] for (int i = 0; i < 3; ++i)
    {
        float f = (float)i;
        float2 q = rotate(p - centre, 0.32 * f + t * 0.025);
        float gap = light(q.y - (f - 1.0) * 0.055, 3.0);
        float inside = 1.0 - smoothstep(radius - 0.02, radius, r);
        c += lerp(red, silver, f / 3.0) * gap * inside * (0.055 + 0.10 * mids);
    }
    c += wordmark(p - centre, 0.17, 0.27 + 0.12 * mids);
    return c;
}

// One of gravity's orbits with its three bodies, added to c. Gravity lays its three orbits out one
// after another rather than in a loop: one compiler cannot unroll a loop inside an unrolled loop.
void addOrbit(inout float3 c, float2 p, float f, float3 colour, float pull)
{
    float t = screen.z;
    float treble = audio.z;
    float rotation = 0.42 + f * 0.91 + 0.045 * sin(t * 0.1 + f);
    float2 q = rotate(p, rotation);
    float radius = (0.31 + f * 0.025) * pull;
    float squash = 0.38 + f * 0.06;
    float orbit = length(float2(q.x, q.y / squash));
    float front = 0.5 + 0.5 * smoothstep(-0.1, 0.1, q.y);
    c += colour * light(orbit - radius, 5.0) * (0.12 + 0.10 * front);
    [unroll] for (int j = 0; j < 3; ++j)
    {
        float a = t * (0.10 + f * 0.025) + (float)j * 2.094 + f;
        float2 pos = rotate(float2(cos(a) * radius, sin(a) * radius * squash), -rotation);
        c += colour * light(length(p - pos), 4.0 + 3.0 * treble) * (0.16 + 0.18 * treble);
    }
}

float3 gravity(float2 p)
{
    float bass = audio.x, mids = audio.y, transient = audio.w;
    float pull = 1.0 - 0.08 * bass - 0.045 * transient;
    float3 c = base(p);
    addOrbit(c, p, 0.0, rose, pull);
    addOrbit(c, p, 1.0, mint, pull);
    addOrbit(c, p, 2.0, lavender, pull);
    // The darkened centre dims the orbits but not the ring and lettering that follow.
    float r = length(p);
    c *= 0.3 + 0.7 * smoothstep(0.07, 0.16, r);
    c += red * light(r - 0.105, 9.0) * (0.09 + 0.12 * bass);
    c += wordmark(p, 0.13, 0.36 + 0.12 * mids);
    return c;
}

// Takes a scene's colour as the current one, the previous one or both, by mode.
void keep(int mode, float3 colour, int current, int previous, inout float3 now, inout float3 before)
{
    if (mode == current)
        now = colour;
    if (mode == previous)
        before = colour;
}

// The colours of the current scene (now) and of the previous one (before; give mode 0 when no
// cross-fade is running, and it stays the background). Each scene function appears once, behind
// a condition that reads only the constant block: a real branch, never flattened, so each pixel
// runs the scenes it shows and no other, and the program holds one copy of each scene rather
// than one per scene shown (one compiler takes seconds over each copy). Modes outside 1..6 show
// the background alone.
void scenes(float2 p, int current, int previous, out float3 now, out float3 before)
{
    now = base(p);
    before = now;
    [branch] if (current == 1 || previous == 1)
        keep(1, resonance(p), current, previous, now, before);
    [branch] if (current == 2 || previous == 2)
        keep(2, liquid(p), current, previous, now, before);
    [branch] if (current == 3 || previous == 3)
        keep(3, archive(p), current, previous, now, before);
    [branch] if (current == 4 || previous == 4)
        keep(4, weave(p), current, previous, now, before);
    [branch] if (current == 5 || previous == 5)
        keep(5, eclipse(p), current, previous, now, before);
    [branch] if (current == 6 || previous == 6)
        keep(6, gravity(p), current, previous, now, before);
}
