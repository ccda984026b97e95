-- A slice of the demo hospital schema that the database tests of every server engine share.
create table 医院信息描述表 (
  fHospitalCode  varchar(20)  not null primary key,
  fHospitalName  varchar(60)  not null,
  fGrade         varchar(20),
  fAddress       varchar(100),
  fTelephone     varchar(20)
);
insert into 医院信息描述表 values ('H001', '  示范市第一人民医院 ', '三级甲等', '示范市健康路1号', '0571-88888888');
create table 科室 (
  科室编码  varchar(10) not null primary key,
  科室名称  varchar(30) not null,
  科室类别  varchar(10) not null,
  位置      varchar(40)
);
insert into 科室 values
  ('01', '内科', '临床', '门诊楼二层'),
  ('02', '外科', '临床', '门诊楼三层'),
  ('03', '检验科', '医技', null);
