"""Picture files in and out through Pillow: EXIF orientation applied, alpha
premultiplied around the mixing methods, BMP, PNG and JPEG written."""

import os
import re

from outputs import JobError
import options

PICTURE_EXTENSIONS = (".bmp", ".png", ".jpg", ".jpeg")
DEFAULT_QUALITY = 92
_ALPHA_MODES = ("RGBA", "LA", "PA", "RGBa", "La")


def is_picture_name(path):
    return os.path.splitext(path)[1].lower() in PICTURE_EXTENSIONS


def frame_extension(path):
    """The extension frames written from this picture get in a folder."""
    ext = os.path.splitext(path)[1].lower()
    return {".jpeg": ".jpg"}.get(ext, ext) if ext in PICTURE_EXTENSIONS else ".png"


class Picture:
    """A PIL image, RGB or RGBA, turned as its EXIF says."""

    def __init__(self, image, has_alpha, path):
        self.image, self.has_alpha, self.path = image, has_alpha, path

    @property
    def size(self):
        return self.image.size


class FramePlan:
    """How pictures travel as raw frames through the host: bgr24 or bgra;
    the colour premultiplied by alpha (and divided again after); the output
    keeping the alpha."""

    def __init__(self, format, premultiply, alpha):
        self.format, self.premultiply, self.alpha = format, premultiply, alpha

    @staticmethod
    def of(has_alpha, method, flag, in_size, out_size):
        alpha = has_alpha and method in options.FOURTH_BYTE_METHODS
        # Crop and equal sizes copy pixels whole: nothing is mixed.
        mixes = method in options.MIXING_METHODS and flag != 1 and in_size != out_size
        return FramePlan("bgra" if alpha else "bgr24", alpha and mixes, alpha)

    @property
    def bytes_per_pixel(self):
        return 4 if self.format == "bgra" else 3


def load_picture(path):
    from PIL import Image, ImageOps, UnidentifiedImageError
    try:
        with Image.open(path) as opened:
            image = ImageOps.exif_transpose(opened)
            image.load()
    except FileNotFoundError:
        raise JobError(f"cannot open '{path}' (no such file or folder)")
    except IsADirectoryError:
        raise JobError(f"cannot open '{path}' (a folder, not a picture)")
    except PermissionError:
        raise JobError(f"cannot open '{path}' (access denied)")
    except UnidentifiedImageError:
        raise JobError(f"cannot read '{path}': not a picture Pillow knows (BMP, PNG, JPEG ...)")
    except Image.DecompressionBombError as error:
        raise JobError(f"cannot read '{path}': {error}")
    except (OSError, SyntaxError, ValueError, EOFError) as error:
        raise JobError(f"cannot read '{path}': {error}")
    has_alpha = image.mode in _ALPHA_MODES or "transparency" in image.info
    if image.mode.startswith("I;16") or image.mode in ("I", "F"):
        # 16-bit grey: the high byte, as a converter to 8 bits keeps it.
        image = image.convert("I").point(lambda v: v / 256).convert("L")
    image = image.convert("RGBA" if has_alpha else "RGB")
    return Picture(image, has_alpha, path)


def to_frame(picture, plan):
    image = picture.image
    if plan.format == "bgr24":
        return image.convert("RGB").tobytes("raw", "BGR")
    if plan.premultiply:
        return image.convert("RGBa").tobytes("raw", "BGRa")
    return image.tobytes("raw", "BGRA")


def from_frame(data, size, plan):
    from PIL import Image
    if plan.format == "bgr24":
        return Image.frombytes("RGB", size, data, "raw", "BGR")
    if plan.premultiply:
        return Image.frombytes("RGBa", size, data, "raw", "BGRa").convert("RGBA")
    image = Image.frombytes("RGBA", size, data, "raw", "BGRA")
    return image if plan.alpha else image.convert("RGB")


def save_picture(image, path, quality, icc_profile=None):
    """Writes image to path (a partial file) in the format of extension."""
    ext = os.path.splitext(path)[1].lower()
    extra = {"icc_profile": icc_profile} if icc_profile else {}
    try:
        if ext == ".png":
            image.save(path, format="PNG", **extra)
        elif ext == ".bmp":
            image.save(path, format="BMP")
        else:
            # JPEG holds no alpha: the colour is written as it is.
            image.convert("RGB").save(path, format="JPEG", quality=quality or DEFAULT_QUALITY,
                                      **extra)
    except OSError as error:
        raise JobError(f"cannot write '{path}': {error.strerror or error}")


def natural_key(name):
    """Orders frame2 before frame10: runs of digits compare by value."""
    return [(0, int(part), part) if part.isdigit() else (1, 0, part)
            for part in re.split(r"(\d+)", name)]


def list_frames(folder):
    try:
        names = [name for name in os.listdir(folder)
                 if is_picture_name(name) and os.path.isfile(os.path.join(folder, name))]
    except OSError as error:
        raise JobError(f"cannot list the folder '{folder}' ({error.strerror})")
    if not names:
        raise JobError(f"the folder '{folder}' holds no BMP, PNG or JPEG frames")
    return sorted(names, key=natural_key)
