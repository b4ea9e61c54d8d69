// A plain curses program that draws the editor's screen for the largest
// level and moves the same highlighted cell with the arrow keys, one
// refresh() per key: the benchmark's peer for the editor's key times and
// bytes. q ends it.
#include <curses.h>

#include <clocale>

namespace {

constexpr int width = 75;
constexpr int height = 20;
constexpr int gridColumn = 2;
constexpr int gridRow = 4;

enum Pair : short { normal = 1, cursor, title };

bool isBorder(int column, int row)
{
    return column == 0 || row == 0 || column == width - 1 || row == height - 1;
}

void drawCell(int column, int row, bool underCursor)
{
    const chtype look = COLOR_PAIR(underCursor ? cursor : normal) |
                        (underCursor ? A_NORMAL : A_BOLD);
    mvaddch(gridRow + row, gridColumn + column,
            (isBorder(column, row) ? ACS_DIAMOND : ' ') | look);
}

}  // namespace

int main()
{
    std::setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    // The arrows as a terminal sends them outside its keypad mode too.
    define_key("\033[A", KEY_UP);
    define_key("\033[B", KEY_DOWN);
    define_key("\033[C", KEY_RIGHT);
    define_key("\033[D", KEY_LEFT);
    curs_set(0);
    start_color();
    const bool sixteen = COLORS >= 16;
    init_pair(normal, COLOR_YELLOW, COLOR_BLACK);
    init_pair(cursor, sixteen ? COLOR_WHITE + 8 : COLOR_WHITE,
              sixteen ? COLOR_BLACK + 8 : COLOR_WHITE);
    init_pair(title, COLOR_WHITE, COLOR_BLACK);
    attron(COLOR_PAIR(title));
    mvaddstr(0, 25, "Glisk Level editor versie");
    mvaddstr(2, 10, "SPATIE is blokje of niet, ESCAPE is stoppen, ENTER is saven");
    mvaddstr(24, 14, "Ontwerp je eigen level en speel het daarna in Glisk!");
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            drawCell(column, row, column == 0 && row == 0);
    refresh();
    int column = 0;
    int row = 0;
    for (int key = getch(); key != 'q' && key != ERR; key = getch()) {
        const int previousColumn = column;
        const int previousRow = row;
        if (key == KEY_LEFT && column > 0)
            --column;
        else if (key == KEY_RIGHT && column < width - 1)
            ++column;
        else if (key == KEY_UP && row > 0)
            --row;
        else if (key == KEY_DOWN && row < height - 1)
            ++row;
        drawCell(previousColumn, previousRow, false);
        drawCell(column, row, true);
        refresh();
    }
    endwin();
    return 0;
}
