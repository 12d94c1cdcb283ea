// The animation's cadence and one tick of it, the same in every program that
// plays it: the chords drawn where the circles stand, then every circle moved.
#pragma once

class Field;

constexpr int firstTickDelayMs = 200; // from start-up to the first chords
constexpr int tickDelayMs = 30;       // from the end of one pass to the next

// The chord pass, then one step of every circle. The window splits the two
// between its timer and its display callback; the others call this.
void playTick(Field &field);
