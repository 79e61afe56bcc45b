
struct V
{
    float2 pos : POSITION;
    float4 color : COLOR;
    float distance : TEXCOORD;
};

struct P
{
    float4 pos : SV_POSITION;
    float4 color : COLOR;
    float distance : TEXCOORD;
};

// Positions arrive in clip space already.
P vs(V input)
{
    P output;
    output.pos = float4(input.pos, 0.0, 1.0);
    output.color = input.color;
    output.distance = input.distance;
    return output;
}

float4 ps(P input) : SV_TARGET
{
    // Taken before any branch so that the derivative sees every pixel of its quad.
    float aa = max(fwidth(input.distance), 0.65);

    // Only the full-screen quad carries a distance this far out (-1000).
    if (input.distance < -900.0)
    {
        if (screen.w < 0.5)
            return input.color;
        float2 s = (input.pos.xy - transition.zw - 0.5 * screen.xy) / screen.y;
        // The previous scene is drawn only while the cross-fade lasts.
        bool fading = transition.y < 1.0 && transition.x > 0.5;
        float3 now, before;
        scenes(s, (int)(screen.w + 0.5), fading ? (int)(transition.x + 0.5) : 0, now, before);
        float3 colour = now;
        [branch] if (fading)
            colour = lerp(before, now, smoothstep(0.0, 1.0, transition.y));
        return float4(colour, 1.0);
    }

    float d = abs(input.distance);
    if (input.color.a > 0.5)
    {
        // Two lobes (sigma 3.2 and 8 pixels) whose weights sum to one at the centre.
        float soft = 0.78 * exp(-d * d / 20.48) + 0.22 * exp(-d * d / 128.0);
        return float4(input.color.rgb, soft * input.color.a);
    }
    float core = 1.0 - smoothstep(0.65, 0.65 + aa, d);
    float halo = 0.15 * exp(-d * d * 0.10);
    return float4(input.color.rgb, saturate(core + halo) * input.color.a);
}
