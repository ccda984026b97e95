import struct
d=open('p4.bmp','rb').read()
off,hs=struct.unpack('<II',d[10:18]); w,h,pl,bpp,comp=struct.unpack('<iiHHI',d[18:34])
stride=((w*4+31)//32)*4
out=bytearray()
for r in range(h):
    row=d[off+r*stride:off+r*stride+stride]
    px=[(row[x//2]>>4) if x%2==0 else (row[x//2]&15) for x in range(w)]
    i=0
    while i<w:
        j=i
        while j<w and px[j]==px[i] and j-i<255: j+=1
        if j-i>=3 or w-i<3:
            n=max(1,j-i) if j-i>=3 else min(2,w-i)
            a=px[i]; b=px[i+1] if n>1 else 0
            out+=bytes([n,(a<<4)|b]) if n<3 else bytes([n,(a<<4)|a])
            i+=n
        else:
            k=i
            while k<w and k-i<255 and not (k+2<w and px[k]==px[k+1]==px[k+2]): k+=1
            n=k-i
            if n<3:
                out+=bytes([n,(px[i]<<4)|(px[i+1] if n>1 else 0)]); i+=n; continue
            seg=px[i:k]
            if len(seg)%2: seg=seg+[0]
            data=bytes([(seg[t]<<4)|seg[t+1] for t in range(0,len(seg),2)])
            if len(data)%2: data+=b'\0'
            out+=bytes([0,n])+data; i=k
    out+=b'\0\0'
out[-2:]=b'\0\1'
pal=d[14+hs:off]
info=bytearray(d[14:14+hs]); info[16:20]=struct.pack('<I',2); info[20:24]=struct.pack('<I',len(out))
body=bytes(info)+pal+bytes(out)
f=b'BM'+struct.pack('<IHHI',14+len(body),0,0,14+hs+len(pal))+body
open('rle4.bmp','wb').write(f)
