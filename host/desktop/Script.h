#pragma once
// Input scripts for the desktop host: one command a line at simulated seconds.
//
//   at T tap P                     down in that frame, up in the next
//   at T drag P1 P2 SECONDS        down at P1, one move a frame along the line, up at P2
//   at T rub P1 P2 COUNT           down at P1, brought to P2 over a few frames, COUNT
//                                  back-and-forth moves around P2, then up
//   at T key back
//   at T screenshot FILE
//   at T quit
//   at T wait-for REF [TIMEOUT]    holds the script until REF is visible; later lines
//                                  shift by the time waited (default timeout 30 s)
//   at T expect REF visible|hidden|absent
//   at T when REF [TIMEOUT]        like wait-for, but when REF is not visible in time
//                                  (default 5 s) the lines up to the next when,
//                                  wait-for or random are skipped instead of failing
//   at T random SECONDS SEED       random input (RandomPlay) for SECONDS; holds the
//                                  script, later lines shift by the time it took
//
// A point P is "X Y" in design points or a node reference:
//   @NAME  @PATH/TO/NAME  @PATH/#TAG  @=IMAGE
// '#' at the start of a line or after a space starts a comment.
#include <string>
#include <vector>

namespace tt::host {

struct NodeRef {
    enum class Kind { Name, Path, Tag, Image };
    Kind kind = Kind::Name;
    std::vector<std::string> path;  // Name: one element; Path/Tag: the names leading to the node
    int tag = -1;                   // Tag
    std::string image;              // Image
    std::string text;               // as written, for messages
};

struct ScriptPoint {
    bool isRef = false;
    float x = 0, y = 0;
    NodeRef ref;
};

struct ScriptCommand {
    enum class Kind { Tap, Drag, Rub, Key, Screenshot, Quit, WaitFor, Expect, When, Random };
    enum class Expectation { Visible, Hidden, Absent };
    Kind kind = Kind::Quit;
    int line = 0;
    double time = 0;
    ScriptPoint a, b;
    double seconds = 0;   // drag duration, wait-for and when timeout, random duration
    int count = 0;        // rub moves
    unsigned long seed = 0;  // random
    std::string file;     // screenshot
    Expectation expect = Expectation::Visible;
    NodeRef ref;          // wait-for, when, expect
};

// Longest gestures a line may ask for: ten minutes of frames at 30 per second.
constexpr double kMaxDragSeconds = 600;
constexpr int kMaxRubCount = 18000;

struct ParseError {
    int line = 0;
    std::string message;
    std::string format(const std::string& file) const;
};

// Parses the whole text; on error fills `error` (first error only) and returns false.
// Commands come back sorted by time, keeping file order among equal times.
bool parseScript(const std::string& text, std::vector<ScriptCommand>& out, ParseError& error);

// Parses one node reference ("@..."); false with a message on a bad form.
bool parseNodeRef(const std::string& token, NodeRef& ref, std::string& error);

}  // namespace tt::host
