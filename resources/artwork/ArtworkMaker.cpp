#include <juce_core/juce_core.h>
int main (int, char**) { return 0; }
