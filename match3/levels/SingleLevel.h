#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "match3/board/Board.h"

// One single-player level (or tutorial board) read from its remote text.
//
// Current form (the "LEVELS" list): ";"-separated components, each a number
// followed by a one-letter key (i id, p position, g page, w width, h height,
// c colours, a moves, s special percentage) or a parenthesised group followed
// by a two-letter key (fn goals, fc special-tile forms):
//   1i;1p;1g;7w;7h;6c;50a;0s;(5N_1;3S_2)fn;(2C_1)fc
// Older form (the tutorial boards): 7w;7h;5c;20a;10N_1;5N_1
struct SingleLevel {
    int id = -1;
    int position = -1;
    int page = -1;
    int boardWidth = 7;
    int boardHeight = 7;
    int numberOfColors = 6;
    int maxActions = 99;
    std::vector<Board::FichaNecesaria> fichasNecesarias;
    int porcentajeEspeciales = 0;
    std::vector<std::pair<Board::Transforms, int>> fichasCombinadas;
    std::string serialized;

    // Board sizes a level may ask for; jail and key goals need at least kMinJailSize.
    static constexpr int kMinSize = 3;
    static constexpr int kMaxSize = 12;
    static constexpr int kMinJailSize = 5;

    static SingleLevel Default() { return SingleLevel{}; }

    // Parse the current form; absent components keep their defaults (so an
    // empty text is the default level). A malformed text (a number that does
    // not parse, an unbalanced group, a goal without a count) gives nothing and
    // `error` names the component. Stricter than the text form alone: a size
    // the board cannot hold (below kMinSize, above kMaxSize, a jail goal below
    // kMinJailSize) is refused too, since such a board cannot be built.
    static std::optional<SingleLevel> Deserialize(std::string_view text, std::string* error);
    // Parse the older tutorial form; malformed input as above.
    static std::optional<SingleLevel> DeserializeOld(std::string_view text, std::string* error);

    // The board of the tutorial match of a "Tutorial" step: step 0, 1 and 3 read
    // the three texts; any other step, or a text that fails, gives Default().
    static SingleLevel Tutorial(int tutorialStep, const std::string& level1,
                                const std::string& level2, const std::string& level3,
                                std::string* error = nullptr);

    // The goal and special-form groups, exposed for the developer tools.
    static std::optional<std::vector<Board::FichaNecesaria>> DeserializeFichasNecesarias(
        std::string_view group, std::string* error);
    static std::optional<std::vector<std::pair<Board::Transforms, int>>>
    DeserializeFichasCombinadas(std::string_view group, std::string* error);

    // Key tables, searched in this order.
    static const std::vector<std::pair<std::string, Board::Colores>>& KeyToColor();
    static const std::vector<std::pair<std::string, Board::Transforms>>& KeyToTransform();
    static const std::vector<std::pair<std::string, Board::Espciales>>& KeyToAction();
};
