// Pixels as the browser shows them: a PNG that the engine captured, decoded
// with pngjs into RGB triples at exact coordinates.
'use strict';

const {PNG} = require('pngjs');

class Image {
  constructor(width, height, rgba) {
    this.width = width;
    this.height = height;
    this.rgba = rgba;
  }

  static fromPng(buffer) {
    const png = PNG.sync.read(Buffer.from(buffer));
    return new Image(png.width, png.height, png.data);
  }

  // writes the image to file as a PNG
  writePng(file) {
    const png = new PNG({width: this.width, height: this.height});
    this.rgba.copy(png.data);
    require('node:fs').writeFileSync(file, PNG.sync.write(png));
  }

  // [r, g, b] at (x, y), counted from the top left
  at(x, y) {
    if (x < 0 || y < 0 || x >= this.width || y >= this.height) {
      throw new RangeError(`(${x},${y}) lies outside the ${this.width} x ${this.height} image`);
    }
    const i = (y * this.width + x) * 4;
    return [this.rgba[i], this.rgba[i + 1], this.rgba[i + 2]];
  }

  // the part of width x height from (left, top)
  crop(left, top, width, height) {
    if (left < 0 || top < 0 || left + width > this.width || top + height > this.height) {
      throw new RangeError(`${width} x ${height} at (${left},${top}) does not lie inside the ` +
                           `${this.width} x ${this.height} image`);
    }
    const rgba = Buffer.alloc(width * height * 4);
    for (let y = 0; y < height; y++) {
      const from = ((top + y) * this.width + left) * 4;
      this.rgba.copy(rgba, y * width * 4, from, from + width * 4);
    }
    return new Image(width, height, rgba);
  }

  // how many pixels each colour covers, as a Map from 'r,g,b'
  colours() {
    const counts = new Map();
    for (let i = 0; i < this.rgba.length; i += 4) {
      const key = `${this.rgba[i]},${this.rgba[i + 1]},${this.rgba[i + 2]}`;
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    return counts;
  }

  // the first pixel whose colour is none of allowed (tolerance 0), as
  // {x, y, colour}; null when every pixel is one of them
  firstOutside(allowed) {
    const keys = new Set(allowed.map((c) => c.join(',')));
    for (let y = 0; y < this.height; y++) {
      for (let x = 0; x < this.width; x++) {
        const colour = this.at(x, y);
        if (!keys.has(colour.join(','))) return {x, y, colour};
      }
    }
    return null;
  }

  // the number of pixels that differ from other's, of the same size
  differing(other) {
    if (other.width !== this.width || other.height !== this.height) {
      throw new RangeError(`${this.width} x ${this.height} against ${other.width} x ` +
                           `${other.height}`);
    }
    let count = 0;
    for (let i = 0; i < this.rgba.length; i += 4) {
      if (this.rgba[i] !== other.rgba[i] || this.rgba[i + 1] !== other.rgba[i + 1] ||
          this.rgba[i + 2] !== other.rgba[i + 2]) {
        count++;
      }
    }
    return count;
  }
}

module.exports = {Image};
