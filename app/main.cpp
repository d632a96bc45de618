/*
 * Prints the game's title and exits with success, nothing more.
 */
#include <cstdio>

int main() {
    std::puts("Match Duel");
    return 0;
}
