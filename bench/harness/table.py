"""The figures as one plain-text table."""

COLUMNS = ("Figure", "Launcher", "Peer / limit", "Ratio", "Goal", "Met")


def render(rows):
    cells = [COLUMNS] + [
        (row.figure, row.launcher, row.peer, row.ratio, row.goal,
         "" if row.met is None else ("yes" if row.met else "NO"))
        for row in rows
    ]
    widths = [max(len(line[column]) for line in cells) for column in range(len(COLUMNS))]

    def line(values):
        return "  ".join(value.ljust(width) for value, width in zip(values, widths)).rstrip()

    rule = "  ".join("-" * width for width in widths)
    return "\n".join([line(cells[0]), rule] + [line(values) for values in cells[1:]])
