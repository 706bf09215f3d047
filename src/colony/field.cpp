/*
 * Holds the shared bounds, zero until SetFieldBounds derives them from the surface size.
 */
#include "colony/field.h"

std::int16_t Left;
std::int16_t Top;
std::int16_t Right;
std::int16_t Bottom;
