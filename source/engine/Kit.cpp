// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Kit.h"

#include <cmath>

namespace vx
{

namespace
{
constexpr float kTrim[VxInst::count] = { 0.0f, 1.0f, 1.0f, 1.0f, 0.68f, 0.52f, 1.0f, 1.25f, 1.15f, 1.2f, 1.0f, 1.35f };
// The claves and the congas ring far more than the rim shot and the toms
// they replace (a resonator struck just as hard with less damping): at the
// same trim a claves hit peaked 8 dB above the rim shot and a conga 5 dB
// above its tom, and rhythms that stack them on accented steps went past
// full scale. These put them level with the rest of the kit: a claves hit at
// default level peaks with the rim shot, a conga within 1.5 dB of its tom.
constexpr float kClavesTrim = 0.2f;
constexpr float kCongaTrim = 0.7f; // times the tom's own trim
}

float Kit::trim (int instrument, bool alternate)
{
    if (instrument < 0 || instrument >= VxInst::count)
        return 0.0f;
    if (instrument == VxInst::RS && alternate)
        return kClavesTrim;
    if (instrument >= VxInst::LT && instrument <= VxInst::HT && alternate)
        return kTrim[instrument] * kCongaTrim;
    return kTrim[instrument];
}

Kit::Kit()
{
    wireUp();
    metal.prepare (metal.sampleRate); // a usable bank even before the first prepare
    levelCoeff = (float) (1.0 - std::exp (-1.0 / (kLevelGlideSeconds * metal.sampleRate)));
}

void Kit::wireUp()
{
    lt.index = 0;
    mt.index = 1;
    ht.index = 2;
    toms.attach (lt, mt, ht);
    oh.open = true;
    ch.open = false;
    cy.metal = &metal;
    oh.metal = &metal;
    ch.metal = &metal;
}

Voice* Kit::voice (int instrument)
{
    switch (instrument)
    {
        case VxInst::BD: return &bd;
        case VxInst::SD: return &sd;
        case VxInst::LT: return &lt;
        case VxInst::MT: return &mt;
        case VxInst::HT: return &ht;
        case VxInst::RS: return &rc;
        case VxInst::CP: return &cp;
        case VxInst::CB: return &cb;
        case VxInst::CY: return &cy;
        case VxInst::OH: return &oh;
        case VxInst::CH: return &ch;
        default: return nullptr;
    }
}

const Voice* Kit::voice (int instrument) const
{
    return const_cast<Kit*> (this)->voice (instrument);
}

void Kit::prepare (double sampleRate)
{
    for (int lane = 0; lane < 3; ++lane)
        toms.store (lane); // the drums carry their sounding state across the rate change
    bd.prepare (sampleRate);
    sd.prepare (sampleRate);
    lt.prepare (sampleRate);
    mt.prepare (sampleRate);
    ht.prepare (sampleRate);
    rc.prepare (sampleRate);
    cp.prepare (sampleRate);
    cb.prepare (sampleRate);
    cy.prepare (sampleRate);
    oh.prepare (sampleRate);
    ch.prepare (sampleRate);
    wireUp();
    metal.prepare (sampleRate);
    bankBehind = 0; // the bank starts afresh
    levelCoeff = (float) (1.0 - std::exp (-1.0 / (kLevelGlideSeconds * sampleRate)));
}

void Kit::setGlobalTune (float semitones)
{
    double st = semitones;
    if (! (st >= -kMaxGlobalTune)) // also catches NaN
        st = std::isnan (st) ? 0.0 : -kMaxGlobalTune;
    if (st > kMaxGlobalTune)
        st = kMaxGlobalTune;
    if (st != globalTune) // the factor only when the tune moves
    {
        globalTune = st;
        pitchFactor = std::pow (2.0, st / 12.0);
    }
    // Every voice takes it at its trigger; a ringing kick follows it at once.
    for (int i = VxInst::BD; i < VxInst::count; ++i)
        voice (i)->pitch = pitchFactor;
    if (std::fabs (metal.pitch - pitchFactor) > 1e-9)
    {
        catchUpBank(); // at the old tuning
        metal.retune (pitchFactor);
    }
}

void Kit::trigger (int instrument, bool accent)
{
    if (instrument <= VxInst::AC || instrument >= VxInst::count)
        return;

    if (kMetalVoices & (1u << instrument))
        catchUpBank(); // the cymbal and hats play the bank from where it is now

    const float a = accent ? 1.0f + 1.6f * settings.accent : 1.0f;
    const KitSettings& s = settings;

    auto start = [this, a, instrument] (Voice& v) {
        if ((sounding & (1u << instrument)) == 0)
            levelGlide[instrument] = settings.level[instrument]; // from silence: no glide in
        v.active = true;
        v.n = 0;
        v.gain = a;
        sounding |= 1u << instrument;
    };

    switch (instrument)
    {
        case VxInst::BD:
            start (bd);
            bd.tone = s.bdTone;
            bd.decay = s.bdDecay;
            bd.tuning = s.bdTuning;
            bd.boom = s.bdBoom;
            bd.onTrigger();
            break;
        case VxInst::SD:
            start (sd);
            sd.tone = s.sdTone;
            sd.snappy = s.sdSnappy;
            sd.tuning = s.sdTuning;
            sd.onTrigger();
            break;
        case VxInst::LT:
            toms.store (0); // the new hit rings on from where the trio has it
            start (lt);
            lt.conga = s.swLT;
            lt.tuning = s.ltTuning;
            lt.onTrigger();
            break;
        case VxInst::MT:
            toms.store (1); // the new hit rings on from where the trio has it
            start (mt);
            mt.conga = s.swMT;
            mt.tuning = s.mtTuning;
            mt.onTrigger();
            break;
        case VxInst::HT:
            toms.store (2); // the new hit rings on from where the trio has it
            start (ht);
            ht.conga = s.swHT;
            ht.tuning = s.htTuning;
            ht.onTrigger();
            break;
        case VxInst::RS:
            start (rc);
            rc.claves = s.swRS;
            rc.onTrigger();
            break;
        case VxInst::CP:
            start (cp);
            cp.maracas = s.swCP;
            cp.onTrigger();
            break;
        case VxInst::CB:
            start (cb);
            cb.tuning = s.cbTuning;
            cb.onTrigger();
            break;
        case VxInst::CY:
            start (cy);
            cy.tone = s.cyTone;
            cy.decay = s.cyDecay;
            cy.onTrigger();
            break;
        case VxInst::OH:
            start (oh);
            oh.decayParam = s.ohDecay;
            oh.onTrigger();
            break;
        case VxInst::CH:
            // A hat that started in this very sample has not sounded yet and is
            // left alone.
            if (oh.active && oh.n != 0)
                oh.choke();
            start (ch);
            ch.onTrigger();
            break;
        default:
            break;
    }
}

void Kit::renderVoices (float* out)
{
    unsigned stillSounding = 0;
    auto render = [this, out, &stillSounding] (int i, float trimValue, auto& v) {
        if (v.active)
        {
            const float y = v.tick();
            const float l = glideLevel (i);
            out[i] = l * l * 1.6f * trimValue * y * v.ending.fade;
            stillSounding |= (v.active ? 1u : 0u) << i;
        }
    };

    render (VxInst::BD, kTrim[VxInst::BD], bd);
    render (VxInst::SD, kTrim[VxInst::SD], sd);
    if (sounding & (7u << VxInst::LT)) // the toms tick together, each into its own slot
    {
        float y[3];
        const int ticked = toms.tick (y);
        const TomConga* tom[3] = { &lt, &mt, &ht };
        for (int k = 0; k < 3; ++k)
            if (ticked & (1 << k))
            {
                const int i = VxInst::LT + k;
                const float l = glideLevel (i);
                out[i] = l * l * 1.6f * (tom[k]->conga ? kTrim[i] * kCongaTrim : kTrim[i]) * y[k]
                         * tom[k]->ending.fade;
                stillSounding |= (tom[k]->active ? 1u : 0u) << i;
            }
    }
    // The trim goes with the sound the voice plays, as the congas' does: a
    // claves struck through note 75 is as loud as one struck with the switch
    // up, and flipping the switch under a ringing hit leaves its level alone.
    render (VxInst::RS, rc.claves ? kClavesTrim : kTrim[VxInst::RS], rc);
    render (VxInst::CP, kTrim[VxInst::CP], cp);
    render (VxInst::CB, kTrim[VxInst::CB], cb);
    render (VxInst::CY, kTrim[VxInst::CY], cy); // before the hats: all three read the same bank sample
    render (VxInst::OH, kTrim[VxInst::OH], oh);
    render (VxInst::CH, kTrim[VxInst::CH], ch);
    sounding = stillSounding;
}

} // namespace vx
