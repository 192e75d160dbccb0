#!/usr/bin/env python3
"""Draws the main window's button glyphs and writes them as XPM sources.

Each glyph holds two images side by side: the normal one and the one shown
while the button is disabled (an embossed grey copy of the first). Run it from
this folder after changing a drawing; the .xpm files are compiled in as C.
"""

PALETTE = {
    '.': 'None',
    'k': '#000000',
    'w': '#FFFFFF',
    'g': '#808080',
    'l': '#C0C0C0',
    'b': '#1040C0',
    'c': '#60A0FF',
    'r': '#C02020',
    'y': '#F0D000',
    'n': '#108020',
    'm': '#60C060',
    'o': '#C07020',
    'e': '#F0E0B0',
}


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [['.'] * size for _ in range(size)]

    def put(self, x, y, c):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = c

    def rect(self, x0, y0, w, h, fill, outline='k'):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                edge = x in (x0, x0 + w - 1) or y in (y0, y0 + h - 1)
                self.put(x, y, outline if edge else fill)

    def hline(self, x0, x1, y, c):
        for x in range(x0, x1 + 1):
            self.put(x, y, c)

    def vline(self, x, y0, y1, c):
        for y in range(y0, y1 + 1):
            self.put(x, y, c)

    def art(self, x0, y0, rows):
        for dy, row in enumerate(rows):
            for dx, c in enumerate(row):
                if c != ' ':
                    self.put(x0 + dx, y0 + dy, c)


def document(cv, x0, y0, w, h, lines=True):
    """A sheet with a folded corner and lines of text."""
    cv.rect(x0, y0, w, h, 'w')
    fold = 3
    for i in range(fold + 1):
        cv.put(x0 + w - 1 - fold + i, y0 + i, 'k')
        for j in range(i + 1, fold + 1):
            cv.put(x0 + w - 1 - fold + j, y0 + i, '.')
    cv.vline(x0 + w - 1 - fold, y0, y0 + fold, 'k')
    cv.hline(x0 + w - 1 - fold, x0 + w - 1, y0 + fold, 'k')
    if lines:
        for y in range(y0 + 3, y0 + h - 2, 2):
            cv.hline(x0 + 2, x0 + w - 3 - (2 if y == y0 + 3 else 0), y, 'g')


ARROW_RIGHT = [
    '   k    ',
    '   kk   ',
    'kkkkmk  ',
    'kmmmmmk ',
    'knnnnnnk',
    'knnnnnk ',
    'kkkknk  ',
    '   kk   ',
    '   k    ',
]

ARROW_RIGHT_ORANGE = [row.replace('m', 'y').replace('n', 'o') for row in ARROW_RIGHT]


def keyboard(cv, x0, y0, w, h):
    """A small synthesizer: a red case over a row of keys."""
    cv.rect(x0, y0, w, 3, 'r')
    cv.rect(x0, y0 + 2, w, h - 2, 'w')
    for x in range(x0 + 2, x0 + w - 1, 2):
        cv.vline(x, y0 + 3, y0 + h - 2, 'k')


def convert210():
    cv = Canvas(16)
    document(cv, 1, 0, 11, 16)
    cv.art(8, 7, ARROW_RIGHT)
    return cv


def convert301():
    cv = Canvas(16)
    document(cv, 0, 0, 10, 13)
    cv.art(8, 1, ARROW_RIGHT_ORANGE)
    keyboard(cv, 5, 10, 11, 6)
    return cv


def convert_all():
    cv = Canvas(16)
    document(cv, 0, 0, 9, 11, lines=False)
    document(cv, 2, 2, 9, 11, lines=False)
    document(cv, 4, 4, 9, 12)
    cv.art(8, 7, ARROW_RIGHT)
    return cv


def create_list():
    cv = Canvas(16)
    document(cv, 2, 0, 12, 16, lines=False)
    for y in range(4, 14, 3):
        cv.rect(4, y, 2, 2, 'b', 'b')
        cv.hline(7, 11, y, 'k')
    return cv


def send_to_editor():
    cv = Canvas(16)
    cv.art(4, 0, [
        '  kkkk  ',
        '  kcck  ',
        '  kcck  ',
        'kkkcckkk',
        'kccbbcck',
        ' kcbbck ',
        '  kbbk  ',
        '   kk   ',
    ])
    keyboard(cv, 0, 9, 16, 7)
    return cv


def options():
    cv = Canvas(16)
    cv.art(1, 1, [
        '      kk      ',
        '  kk kllk kk  ',
        ' kllkkllkklk  ',
        ' klllllllllk  ',
        '  kllgkkglk   ',
        'kkllk    kllkk',
        'klllk    klllk',
        'klllk    klllk',
        'kkllk    kllkk',
        '  kllgkkglk   ',
        ' klllllllllk  ',
        ' kllkkllkklk  ',
        '  kk kllk kk  ',
        '      kk      ',
    ])
    return cv


def about():
    cv = Canvas(16)
    cv.art(0, 0, [
        '     kkkkkk     ',
        '   kkbbbbbbkk   ',
        '  kbbbbbbbbbbk  ',
        ' kbbbbbwwbbbbbk ',
        ' kbbbbbwwbbbbbk ',
        'kbbbbbbbbbbbbbbk',
        'kbbbbbwwwbbbbbbk',
        'kbbbbbbwwbbbbbbk',
        'kbbbbbbwwbbbbbbk',
        'kbbbbbbwwbbbbbbk',
        'kbbbbbbwwbbbbbbk',
        ' kbbbbbwwbbbbbk ',
        ' kbbbbwwwwbbbbk ',
        '  kbbbbbbbbbbk  ',
        '   kkbbbbbbkk   ',
        '     kkkkkk     ',
    ])
    return cv


def exit_door():
    cv = Canvas(18)
    cv.rect(7, 0, 10, 18, 'k')
    cv.art(8, 1, [
        'eooooooo',
        'eooooooo',
        'eooooooo',
        'eooooooo',
        'eooooooo',
        'eooooooo',
        'eoooooyo',
        'eoooooyo',
        'eooooooo',
        'eooooooo',
        'eooooooo',
        'eooooooo',
        'eooooooo',
        'eooooooo',
        'eooooooo',
        'eooooooo',
    ])
    cv.art(0, 5, [
        '    k    ',
        '   kk    ',
        '  krkkkkk',
        ' krrrrrrk',
        'krrrrrrrk',
        ' krrrrrrk',
        '  krkkkkk',
        '   kk    ',
        '    k    ',
    ])
    return cv


def magnifier():
    """A magnifying glass: find."""
    cv = Canvas(16)
    cv.art(0, 0, [
        '   kkkkk        ',
        '  kcccccк       '.replace('к', 'k'),
        ' kcwwccccck     ',
        'kcwcccccccck    ',
        'kcwcccccccck    ',
        'kccccccccck     ',
        'kccccccccck     ',
        ' kccccccck      ',
        '  kcccccckk     ',
        '   kkkkkk okk   ',
        '          ookk  ',
        '           ookk ',
        '            ookk',
        '             ook',
        '              ok',
        '                ',
    ])
    return cv


def stop_sign():
    """A red square with a white bar: stop."""
    cv = Canvas(16)
    cv.rect(2, 2, 12, 12, 'r')
    cv.rect(4, 7, 8, 2, 'w', 'w')
    return cv


def disabled(cv):
    """The embossed grey copy: a white shadow one pixel down and right of every
    dark pixel, the dark pixels themselves in grey, light ones dropped."""
    n = cv.size
    out = Canvas(n)
    dark = lambda c: c not in ('.', 'w', 'e', 'l', 'y', 'c', 'm')
    for y in range(n):
        for x in range(n):
            if dark(cv.px[y][x]) and x + 1 < n and y + 1 < n:
                out.put(x + 1, y + 1, 'w')
    for y in range(n):
        for x in range(n):
            if dark(cv.px[y][x]):
                out.put(x, y, 'g')
    return out


def write_xpm(name, cv):
    off = disabled(cv)
    rows = [''.join(a) + ''.join(b) for a, b in zip(cv.px, off.px)]
    used = sorted(set(''.join(rows)))
    lines = ['/* XPM */', 'static const char* const %s_xpm[] = {' % name,
             '"%d %d %d 1",' % (cv.size * 2, cv.size, len(used))]
    lines += ['"%s c %s",' % (c, PALETTE[c]) for c in used]
    lines += ['"%s",' % r for r in rows[:-1]] + ['"%s"' % rows[-1], '};', '']
    with open(name + '.xpm', 'w') as f:
        f.write('\n'.join(lines))


GLYPHS = {
    'convert210': convert210,
    'convert301': convert301,
    'convertall': convert_all,
    'createlist': create_list,
    'sendtoeditor': send_to_editor,
    'options': options,
    'about': about,
    'exit': exit_door,
    'stop': stop_sign,
    'find': magnifier,
}

if __name__ == '__main__':
    for glyph_name, draw in GLYPHS.items():
        write_xpm(glyph_name, draw())
