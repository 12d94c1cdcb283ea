// <windows.h> declares GDI's Chord() as a function, which hides any type of
// that name declared after it. This file declares it first, as a Windows
// program including <windows.h> before the field would, so the field's
// headers are built here as they would be there.
int Chord(void *, int, int, int, int, int, int, int, int);

#include "field/field.h"

long linesOfPassAfterGdi() {
  const Field field;
  std::vector<ChordLine> lines;
  field.chordsOfPass(lines);
  return long(lines.size());
}
