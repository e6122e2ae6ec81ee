#!/usr/bin/env python3
"""Writes the till's click sound, assets/sounds/tick.wav: a 40 ms tick, 16-bit mono PCM at 44.1 kHz.

Uncompressed WAV is the one format Qt Multimedia's effect player reads by itself, with no codec from the system.
The sound is made, not recorded: two short tones under a fast decay. Run it again to remake the file;
the output is the same every time.
"""
import math
import pathlib
import struct
import wave

RATE = 44100
LENGTH_S = 0.040
ATTACK_S = 0.0004
DECAY_S = 0.006
PEAK = 0.55


def sample(t: float) -> float:
    envelope = min(1.0, t / ATTACK_S) * math.exp(-t / DECAY_S)
    tone = 0.7 * math.sin(2 * math.pi * 1900 * t) + 0.3 * math.sin(2 * math.pi * 4100 * t)
    return PEAK * envelope * tone


def main() -> None:
    out = pathlib.Path(__file__).resolve().parent.parent / "assets" / "sounds" / "tick.wav"
    count = int(RATE * LENGTH_S)
    frames = b"".join(struct.pack("<h", round(32767 * sample(i / RATE))) for i in range(count))
    with wave.open(str(out), "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(2)
        wav.setframerate(RATE)
        wav.writeframes(frames)
    print(f"{out}: {count} frames")


if __name__ == "__main__":
    main()
