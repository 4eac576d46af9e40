#pragma once

namespace sarnith {

// The learned default of the "Make Self Extracting" setting. A counter kept in
// 0..3 (`AIInt`) moves up with every compression run made self-extracting and
// down with every other; reaching 3 turns the default (`AISetting`) on,
// reaching 0 turns it off. Both are stored as text.
class SelfExtractingPreference {
public:
    // The learned default; off when absent or not a number.
    static bool learnedDefault();
    // The counter as stored; 0 when absent or not a number.
    static long long counter();
    // The learning step of one compression run.
    static void learn(bool selfExtracting);

    // The system a self-extracting program is made for, as the author last
    // chose it in the New Cabinet File dialog (`SelfExtractingTarget`,
    // "windows" or "linux"): Linux unless "windows" is stored.
    static bool windowsTarget();
    static void setWindowsTarget(bool windows);
};

} // namespace sarnith
