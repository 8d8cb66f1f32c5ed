// QuarvelViewer [FILE...]: the viewer. A second start on the same desktop
// hands its files to the running one and ends.

#include "viewer/StartUp.h"

int main(int argc, char** argv) {
    return StartQuarvelViewer(argc, argv) == TStartUpResult::NoDisplay ? 1 : 0;
}
