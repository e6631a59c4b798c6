// Hex names, angles and the world-to-hex inverse.
#include "battle/HexCoord.h"

#include <cmath>

// Turns neighbouring hexes into directions, script names into hexes, directions into degrees and
// ground points back into hexes. The functions share no state and work from the tables and inline
// helpers of the header: the direction search asks HexNeighbour for each step, and WorldToHex
// measures its candidates with HexToWorld, so both follow any change made there.
int HexDirectionBetween(HexCoord from, HexCoord to)
{
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (HexNeighbour(from, dir, n) && n == to)
            return dir;
    }
    return HEX_NO_DIRECTION;
}

namespace {

int UpperLetter(char c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    return static_cast<unsigned char>(c);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool ParseHexCoord(std::string_view text, HexCoord& out)
{
    int column = 0;
    int row = 0;
    switch (text.size()) {
    case 2:
        row = UpperLetter(text[0]) - 'A';
        column = text[1] - '0';
        break;
    case 3:
        if (IsDigit(text[1])) {
            row = UpperLetter(text[0]) - 'A';
            column = (text[1] - '0') * 10 + (text[2] - '0');
        } else {
            // With two letters the row counts on from 26 and comes from the second letter alone,
            // so "AB5" gives 1 + 26 = 27.
            row = UpperLetter(text[1]) - 'A' + 26;
            column = text[2] - '0';
        }
        break;
    case 4:
        row = UpperLetter(text[1]) - 'A' + 26;
        column = (text[2] - '0') * 10 + (text[3] - '0');
        break;
    default:
        return false;
    }
    out = MakeHexCoord(column, int8_t(row));
    return true;
}

int DirectionToAngle(int dir)
{
    // 450 is 90 plus a full turn, which keeps directions 0 to 5 positive before the remainder:
    // direction 2 gives 330.
    int angle = (450 - 60 * dir) % 360;
    return angle < 0 ? angle + 360 : angle;
}

int RoundAngleTo5(int degrees)
{
    // The added turn lifts small negative angles above zero, and 358 wraps to 0 here.
    int angle = int(double(degrees) + 2.5 + 360.0) % 360;
    return angle - angle % 5;
}

HexCoord WorldToHex(Vec2 point)
{
    // Candidate columns around the inverse of the column spacing; within each column the row
    // follows from the half-row offset. The nearest centre of those wins.
    int centreColumn = int(std::floor((point.x + 20.784f) / 0.866f));
    HexCoord best = NO_HEX;
    float bestDistance = 0.0f;
    for (int column = centreColumn - 1; column <= centreColumn + 1; ++column) {
        int c = column < 0 ? 0 : (column >= HEX_COLUMNS ? HEX_COLUMNS - 1 : column);
        int lastRow = IsOddColumn(c) ? HEX_ROWS - 1 : HEX_ROWS - 2;
        float rowOffset = IsOddColumn(c) ? 0.5f : 1.0f;
        // Solves HexToWorld for the row and rounds: y = 16.5 in column 5 gives row 2.
        int r = int(std::floor(19.0f - point.y - rowOffset + 0.5f));
        for (int row = r - 1; row <= r + 1; ++row) {
            HexCoord h = MakeHexCoord(c, row < 0 ? 0 : (row > lastRow ? lastRow : row));
            Vec2 w = HexToWorld(h);
            float dx = w.x - point.x;
            float dy = w.y - point.y;
            float d = dx * dx + dy * dy;
            if (best == NO_HEX || d < bestDistance) {
                best = h;
                bestDistance = d;
            }
        }
    }
    return best;
}
