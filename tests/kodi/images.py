"""Small measures on screenshots, taken at a reduced size through ImageMagick."""

import math
import subprocess


class Gray:
    """A grey-level picture, values 0..255, rows top first."""

    def __init__(self, width, height, values):
        self.width, self.height, self.values = width, height, values

    def crop(self, left, top, width, height):
        rows = [self.values[(top + y) * self.width + left:(top + y) * self.width + left + width] for y in range(height)]
        return Gray(width, height, [value for row in rows for value in row])

    def flipped(self):
        rows = [self.values[y * self.width:(y + 1) * self.width] for y in range(self.height)]
        return Gray(self.width, self.height, [value for row in reversed(rows) for value in row])

    def mean(self):
        return sum(self.values) / len(self.values)

    def share_above(self, level):
        return sum(1 for value in self.values if value > level) / len(self.values)


def load(path, width, height, region=None):
    """The picture at `path` (optionally only `region` = (left, top, width, height) of it) scaled to
    width x height by averaging."""
    command = ["convert", path]
    if region:
        left, top, w, h = region
        command += ["-crop", f"{w}x{h}+{left}+{top}", "+repage"]
    command += ["-colorspace", "Gray", "-filter", "Box", "-resize", f"{width}x{height}!", "-depth", "8", "gray:-"]
    values = subprocess.run(command, check=True, capture_output=True, timeout=60).stdout
    return Gray(width, height, list(values))


def share_changed(a, b, levels):
    """The share of pixels that differ by more than `levels` between two pictures of the same size."""
    return sum(1 for x, y in zip(a.values, b.values) if abs(x - y) > levels) / len(a.values)


def correlation(a, b):
    """Pearson correlation of two pictures of the same size: 1 for the same pattern."""
    n = len(a.values)
    mean_a, mean_b = a.mean(), b.mean()
    cov = sum((x - mean_a) * (y - mean_b) for x, y in zip(a.values, b.values)) / n
    var_a = sum((x - mean_a) ** 2 for x in a.values) / n
    var_b = sum((y - mean_b) ** 2 for y in b.values) / n
    if var_a == 0 or var_b == 0:
        return 0.0
    return cov / math.sqrt(var_a * var_b)


def best_correlation(picture, path, region, slack, upside_down=False):
    """The highest correlation of `picture` (taken at half size from `region` of a frame) with the same
    region of the frame at `path`, moved by up to `slack` pixels either way. With `upside_down` the
    frame at `path` is turned upside down first, as a picture drawn with its rows the wrong way."""
    left, top, width, height = region
    frame_height = int(subprocess.run(["identify", "-format", "%h", path], check=True, capture_output=True,
                                      text=True, timeout=30).stdout)
    if upside_down:
        top = frame_height - (top + height)
    wide = (left - slack, top - slack, width + 2 * slack, height + 2 * slack)
    around = load(path, wide[2] // 2, wide[3] // 2, wide)
    if upside_down:
        around = around.flipped()
    return max(correlation(picture, around.crop(dx, dy, picture.width, picture.height))
               for dy in range(slack + 1) for dx in range(slack + 1))
